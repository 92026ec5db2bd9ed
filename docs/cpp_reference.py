"""Writes the C++ API reference, one section per installed header, from Doxygen's XML.

Doxygen files every declaration under its namespace; the location of each tells the header it
is declared in, so each header's section lists exactly what that header declares, in the order
of the header, with breathe's directive for its kind.
"""

import collections
import pathlib
import xml.etree.ElementTree as ElementTree

DIRECTIVES = {"function": "doxygenfunction", "typedef": "doxygentypedef", "enum": "doxygenenum",
              "variable": "doxygenvariable", "struct": "doxygenstruct", "class": "doxygenclass"}


def declarations_by_header(xml_dir: pathlib.Path) -> dict:
    """header path (core/MODULE/NAME.hpp) -> [(line, directive, argument)]."""
    found = collections.defaultdict(list)
    index = ElementTree.parse(xml_dir / "index.xml").getroot()
    for compound in index.findall("compound"):
        kind = compound.get("kind")
        if kind not in ("namespace", "struct", "class"):
            continue
        definition = ElementTree.parse(xml_dir / (compound.get("refid") + ".xml")).find("compounddef")
        name = definition.findtext("compoundname")
        if "::detail" in name:
            continue
        if kind in ("struct", "class"):
            # Nested records are shown inside their parent.
            if name.count("::") > 2:
                continue
            location = definition.find("location")
            found[location.get("file")].append((int(location.get("line")), DIRECTIVES[kind], name))
            continue
        members = list(definition.iter("memberdef"))
        overloaded = collections.Counter(m.findtext("name") for m in members if m.get("kind") == "function")
        for member in members:
            member_kind = member.get("kind")
            if member_kind not in DIRECTIVES:
                continue
            location = member.find("location")
            argument = name + "::" + member.findtext("name")
            # breathe resolves a name alone more reliably than a written-out signature.
            if member_kind == "function" and overloaded[member.findtext("name")] > 1:
                argument += member.findtext("argsstring")
            found[location.get("file")].append((int(location.get("line")), DIRECTIVES[member_kind], argument))
    return found


def write_reference(xml_dir: pathlib.Path, root: pathlib.Path, output: pathlib.Path) -> None:
    found = declarations_by_header(xml_dir)
    lines = []
    for module in sorted(p.name for p in (root / "core").iterdir() if p.is_dir()):
        headers = sorted((root / "core" / module).glob("*.hpp"))
        for header in headers:
            relative = f"core/{module}/{header.name}"
            lines += [f"### `tarvelo/{module}/{header.name}`", ""]
            entries = sorted(found.get(relative, []))
            if not entries:
                lines += ["Declares no names of its own.", ""]
            for _, directive, argument in entries:
                lines += [f"```{{{directive}}} {argument}", "```", ""]
        (output / f"cpp-api-{module}.md").write_text("\n".join(lines))
        lines = []
