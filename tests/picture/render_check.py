"""Renders an SVG picture in three renderers (librsvg also at two other widths) and checks that every group mark and every legend entry
leaves its pixels: each is compared with a rendering of the same picture without any of them.

usage: render_check.py PICTURE.svg WORKDIR
Prints a line per renderer with what it checked, and one per mark or entry that left no pixels;
exits 1 when something is missing or a renderer fails, 0 otherwise."""
import copy
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

from PIL import Image, ImageChops

SVG = "{http://www.w3.org/2000/svg}"
ET.register_namespace("", SVG[1:-1])


def classes(element):
    return element.get("class", "").split()


def shape_box(element, transform):
    """The element's box in px, (left, top, right, bottom), through transform (x, y) -> px."""
    tag = element.tag[len(SVG):]
    if tag == "circle":
        cx, cy, r = (float(element.get(k)) for k in ("cx", "cy", "r"))
        points = [(cx - r, cy - r), (cx + r, cy + r)]
    elif tag == "rect":
        x, y, w, h = (float(element.get(k)) for k in ("x", "y", "width", "height"))
        points = [(x, y), (x + w, y + h)]
    elif tag == "polygon":
        numbers = [float(v) for v in re.split(r"[ ,]+", element.get("points").strip())]
        points = list(zip(numbers[0::2], numbers[1::2]))
    else:
        return None
    px = [transform(x, y) for x, y in points]
    return (min(p[0] for p in px), min(p[1] for p in px), max(p[0] for p in px), max(p[1] for p in px))


def targets(root):
    """(name, box, share): every mark of the drawing panels and every legend entry, with the share of
    its box that must change."""
    found = []
    for panel in root.iter(SVG + "svg"):
        if "drawing" not in classes(panel):
            continue
        vx, vy, vw, vh = (float(v) for v in panel.get("viewBox").split())
        x0, y0, w = float(panel.get("x", "0")), float(panel.get("y", "0")), float(panel.get("width"))
        s = w / vw

        def transform(x, y, vx=vx, vy=vy, x0=x0, y0=y0, s=s):
            return (x0 + (x - vx) * s, y0 + (y - vy) * s)

        for group in panel.iter(SVG + "g"):
            if "marks" in classes(group):
                for mark in group:
                    found.append(("mark " + classes(group)[1], shape_box(mark, transform), 0.2))
    identity = lambda x, y: (x, y)
    for legend in root.iter(SVG + "g"):
        if "legend" not in classes(legend):
            continue
        for entry in legend:
            tag = entry.tag[len(SVG):]
            if tag == "text":
                words = "".join(entry.itertext())
                x, y = float(entry.get("x")), float(entry.get("y"))
                found.append(("legend text '" + words + "'", (x, y - 11, x + 6 * len(words), y + 3), 0.0))
            elif tag == "rect":
                found.append(("legend swatch", shape_box(entry, identity), 0.2))
            elif tag == "g":
                for mark in entry:
                    found.append(("legend mark " + classes(entry)[1], shape_box(mark, identity), 0.2))
            elif tag == "path":
                m = re.match(r"M([-\d.]+) ([-\d.]+)h([-\d.]+)", entry.get("d"))
                x, y, h = (float(v) for v in m.groups())
                found.append(("legend line", (x, y - 2, x + h, y + 2), 0.1))
    return found


def blank(root):
    """The picture without its marks and without its legend's entries."""
    root = copy.deepcopy(root)
    for group in root.iter(SVG + "g"):
        if "marks" in classes(group) or "legend" in classes(group):
            for child in list(group):
                group.remove(child)
    return root


def renderers(workdir):
    """name -> function(svg path, png path) for each of the three renderers."""
    width_height = {}

    def rsvg(svg, png, zoom=1.0):
        subprocess.run(["rsvg-convert", "--zoom=%g" % zoom, "-o", png, svg], check=True, timeout=120)

    def chromium(svg, png):
        w, h = width_height[svg]
        profile = os.path.join(workdir, "chromium-profile-" + os.path.basename(png))
        command = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                   "--hide-scrollbars", "--force-device-scale-factor=1", "--window-size=%d,%d" % (w, h),
                   "--screenshot=" + png, "file://" + os.path.abspath(svg)]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        subprocess.run(command, check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def inkscape(svg, png):
        subprocess.run(["inkscape", "--export-type=png", "--export-filename=" + png, "--export-area-page",
                        "--export-dpi=96", svg], check=True, timeout=180, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    # librsvg also at other widths, where it dropped zero-length marks of some sizes.
    return width_height, [("librsvg", rsvg, 1.0), ("librsvg at 0.7x", lambda svg, png: rsvg(svg, png, 0.7), 0.7),
                          ("librsvg at 1.6x", lambda svg, png: rsvg(svg, png, 1.6), 1.6),
                          ("chromium", chromium, 1.0), ("inkscape", inkscape, 1.0)]


def changed_share(full, empty, box, zoom):
    left, top, right, bottom = (int(round(v * zoom)) for v in box)
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(max(right, left + 1), full.width), min(max(bottom, top + 1), full.height)
    if right <= left or bottom <= top:
        return 0.0, 0
    difference = ImageChops.difference(full.crop((left, top, right, bottom)), empty.crop((left, top, right, bottom)))
    pixels = [sum(p) for p in difference.getdata()]
    changed = sum(1 for p in pixels if p > 60)
    return changed / len(pixels), changed


def main():
    picture, workdir = sys.argv[1], sys.argv[2]
    root = ET.parse(picture).getroot()
    checks = targets(root)
    stem = os.path.join(workdir, os.path.splitext(os.path.basename(picture))[0])
    empty_svg = stem + "-blank.svg"
    ET.ElementTree(blank(root)).write(empty_svg, xml_declaration=True, encoding="UTF-8")
    width_height, tools = renderers(workdir)
    size = (int(float(root.get("width")) + 0.999), int(float(root.get("height")) + 0.999))
    width_height[picture] = width_height[empty_svg] = size
    failed = False
    for name, render, zoom in tools:
        pngs = []
        try:
            tag = name.replace(" ", "-")
            for svg, suffix in ((picture, "-" + tag + ".png"), (empty_svg, "-blank-" + tag + ".png")):
                render(svg, stem + suffix)
                pngs.append(Image.open(stem + suffix).convert("RGB"))
        except (OSError, subprocess.SubprocessError) as error:
            print("%s: could not render: %s" % (name, error))
            failed = True
            continue
        full, empty = pngs
        missing = 0
        for what, box, share in checks:
            part, changed = changed_share(full, empty, box, zoom)
            if changed < 2 or part < share:
                print("%s: %s at %s left no pixels (%d changed)" % (name, what, tuple(round(v) for v in box), changed))
                missing += 1
        print("%s: %d marks and legend entries checked, %d missing" % (name, len(checks), missing))
        failed = failed or missing > 0
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
