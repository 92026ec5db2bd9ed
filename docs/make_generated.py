"""Makes the manual's pages that come from the program itself, into docs/_generated/:

- help.txt, the analyzer's --help, which the command-line page includes whole;
- cpp-api-MODULE.md, the C++ reference of each module's headers, from Doxygen's XML;
- figures/*.svg, the pictures of the definitions page, each drawn by the analyzer's --svg from
  a small structure built here, so that a figure always shows what the code does.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

import ase
import ase.io
import numpy as np

import cpp_reference

BOND = 1.42
WIDTH = np.sqrt(3.0) * BOND


def graphene(repeats_a, repeats_b, vacuum=12.0):
    """A periodic graphene sheet from its 4-atom rectangular cell, periodic along a and b."""
    cell = [(0, 0, 0), (WIDTH / 2, BOND / 2, 0), (WIDTH / 2, 1.5 * BOND, 0), (0, 2 * BOND, 0)]
    positions = [np.add(p, (i * WIDTH, j * 3 * BOND, vacuum / 2))
                 for i in range(repeats_a) for j in range(repeats_b) for p in cell]
    return ase.Atoms(f"C{len(positions)}", positions=positions,
                     cell=[repeats_a * WIDTH, repeats_b * 3 * BOND, vacuum], pbc=[True, True, False])


def add_hydroxyl(sheet, carbon):
    above = sheet.positions[carbon] + (0, 0, 1.43)
    sheet += ase.Atoms("OH", positions=[above, above + (0.0, 0.6, 0.75)])


def add_epoxide(sheet, first, second):
    middle = 0.5 * (sheet.positions[first] + sheet.positions[second])
    sheet += ase.Atoms("O", positions=[middle + (0, 0, 1.25)])


def add_carbonyl(sheet, carbon):
    sheet += ase.Atoms("O", positions=[sheet.positions[carbon] + (0, 0, 1.23)])


def nearest_bonded(sheet, carbon):
    distances = sheet.get_distances(carbon, range(len(sheet)), mic=True)
    distances[carbon] = np.inf
    return int(np.argmin(distances))


def groups_sheet():
    """Intact rings, rings broken by a group, and one group of each kind but carboxyl."""
    sheet = graphene(6, 4)
    add_hydroxyl(sheet, 13)
    add_epoxide(sheet, 50, nearest_bonded(sheet, 50))
    add_carbonyl(sheet, 81)
    return sheet


def zigzag_row(sheet):
    """The carbons of the 6 x 4 sheet's zigzag line along a that crosses its second row of cells."""
    return [index for index, p in enumerate(sheet.positions[:96])
            if min(abs(p[1] - 3.5 * BOND), abs(p[1] - 4.5 * BOND)) < 0.1]


def strip_sheet():
    """Hydroxyls on a zigzag line of carbons along a: the intact rings percolate along a, not b."""
    sheet = graphene(6, 4)
    for carbon in zigzag_row(sheet):
        add_hydroxyl(sheet, carbon)
    return sheet


def capped_sheet():
    """Hydrogens on a zigzag line of carbons: no oxygen group, but four neighbours each."""
    sheet = graphene(6, 4)
    for carbon in zigzag_row(sheet):
        sheet += ase.Atoms("H", positions=[sheet.positions[carbon] + (0, 0, 1.09)])
    return sheet


def stone_wales_sheet():
    """One bond of a periodic sheet turned by 90 degrees: two pentagons, two heptagons."""
    sheet = graphene(4, 3)
    middle = sheet.positions[17:19].mean(axis=0)
    sheet.positions[17:19] = middle + [(BOND / 2, 0, 0), (-BOND / 2, 0, 0)]
    return sheet


FIGURES = {
    "intact-rings": (groups_sheet, []),
    "percolation": (strip_sheet, []),
    "pristine-rule": (capped_sheet, ["--intact-rule", "pristine"]),
    "ring-sizes": (stone_wales_sheet, ["--ring-sizes", "8"]),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--analyzer", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--doxygen-xml", required=True)
    arguments = parser.parse_args()
    output = pathlib.Path(arguments.output)
    (output / "figures").mkdir(parents=True, exist_ok=True)

    help_text = subprocess.run([arguments.analyzer, "--help"], check=True, capture_output=True,
                               text=True).stdout
    (output / "help.txt").write_text(help_text)

    cpp_reference.write_reference(pathlib.Path(arguments.doxygen_xml), pathlib.Path(__file__).resolve().parent.parent, output)

    with tempfile.TemporaryDirectory() as scratch:
        for name, (build, options) in FIGURES.items():
            model = pathlib.Path(scratch) / f"{name}.extxyz"
            ase.io.write(model, build(), format="extxyz")
            pictures = pathlib.Path(scratch) / name
            subprocess.run([arguments.analyzer, str(model), "--svg", str(pictures), "--output",
                            "/dev/null", *options], check=True)
            shutil.copy(pictures / "frame-000000.svg", output / "figures" / f"{name}.svg")
    return 0


if __name__ == "__main__":
    sys.exit(main())
