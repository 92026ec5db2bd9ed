"""Parses an SVG file as XML and prints one tab-separated line per element:
tag, id, class, data-domain, d, text (whitespace collapsed). Exits 1 when the file is not well-formed."""
import sys
import xml.etree.ElementTree as ET

try:
    root = ET.parse(sys.argv[1]).getroot()
except ET.ParseError as error:
    print("not well-formed:", error)
    sys.exit(1)
for element in root.iter():
    tag = element.tag.split("}")[-1]
    text = " ".join("".join(element.itertext()).split()) if tag in ("text", "tspan") else ""
    fields = [tag, element.get("id", ""), element.get("class", ""), element.get("data-domain", ""),
              element.get("d", ""), text]
    print("\t".join(field.replace("\t", " ") for field in fields))
