#!/usr/bin/env python3
"""Writes the example trajectories of this folder with ase.

Run with Debian's interpreter, which has ase and numpy:  /usr/bin/python3 examples/make_examples.py
The output is deterministic (fixed seed), so the committed files can be remade at any time.
"""
import os

import numpy as np
from ase import Atoms
from ase.io import write
from ase.io.lammpsdata import write_lammps_data
from ase.io.vasp import write_vasp_xdatcar

HERE = os.path.dirname(os.path.abspath(__file__))
CC = 1.42          # C-C bond in graphene, Å
CO = 1.43          # C-O single bond, Å
OH = 0.97          # O-H bond, Å


def graphene_sheet(nx, ny, vacuum=15.0):
    """Rectangular periodic graphene: 4 carbons per 2.46 × 4.26 Å cell, periodic along a and b."""
    a = CC * np.sqrt(3.0)
    b = 3.0 * CC
    basis = [(0.0, 0.0), (a / 2, CC / 2), (a / 2, 1.5 * CC), (0.0, 2.0 * CC)]
    positions = [(i * a + x, j * b + y, vacuum / 2)
                 for j in range(ny) for i in range(nx) for x, y in basis]
    return Atoms("C%d" % len(positions), positions=positions,
                 cell=[nx * a, ny * b, vacuum], pbc=[True, True, False])


def oxidize(sheet, share, rng):
    """Puts hydroxyls on about half and epoxides on the other half of the chosen carbons."""
    atoms = sheet.copy()
    carbons = len(sheet)
    chosen = rng.permutation(carbons)[: int(round(share * carbons))]
    taken = set()
    dist = sheet.get_all_distances(mic=True)
    for k, c in enumerate(chosen):
        if c in taken:
            continue
        side = 1.0 if k % 2 == 0 else -1.0
        p = sheet.positions[c]
        if k % 4 < 2:
            atoms += Atoms("OH", positions=[p + (0, 0, side * CO), p + (0, 0, side * (CO + OH))])
            taken.add(c)
        else:
            partners = [j for j in np.argsort(dist[c]) if 0 < dist[c][j] < 1.6 and j not in taken]
            if not partners:
                continue
            j = partners[0]
            mid = p + sheet.get_distance(c, j, mic=True, vector=True) / 2
            atoms += Atoms("O", positions=[mid + (0, 0, side * 1.26)])
            taken.update((c, j))
    return atoms


def write_pdbx(path, atoms):
    lines = ["data_graphene_oxide", "#",
             "_cell.length_a %.4f" % atoms.cell.lengths()[0],
             "_cell.length_b %.4f" % atoms.cell.lengths()[1],
             "_cell.length_c %.4f" % atoms.cell.lengths()[2],
             "_cell.angle_alpha 90.0", "_cell.angle_beta 90.0", "_cell.angle_gamma 90.0", "#",
             "loop_"]
    for item in ("group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                 "label_asym_id", "label_seq_id", "Cartn_x", "Cartn_y", "Cartn_z", "pdbx_PDB_model_num"):
        lines.append("_atom_site." + item)
    for i, (symbol, p) in enumerate(zip(atoms.get_chemical_symbols(), atoms.positions), start=1):
        lines.append("HETATM %d %s %s%d . GRO A 1 %.3f %.3f %.3f 1" % (i, symbol, symbol, i, *p))
    lines.append("#")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    rng = np.random.default_rng(20261215)
    sheet = graphene_sheet(8, 5)
    frames = [oxidize(sheet, share, rng) for share in (0.0, 0.05, 0.15, 0.3)]
    write(os.path.join(HERE, "graphene-oxide-sheet.extxyz"), frames, format="extxyz")
    write(os.path.join(HERE, "POSCAR"), frames[1], format="vasp", direct=True, sort=False)
    write_pdbx(os.path.join(HERE, "graphene-oxide-sheet.cif"), frames[2])
    write_other_formats(frames, np.random.default_rng(20261216))


def write_lammps_dump(path, frames, rng):
    """A text dump as LAMMPS writes it with `dump custom ... id type element x y z`: atoms not in id order."""
    types = {"C": 1, "O": 2, "H": 3}
    with open(path, "w") as f:
        for step, atoms in enumerate(frames):
            lx, ly, lz = atoms.cell.lengths()
            f.write("ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n%d\n" % (1000 * step, len(atoms)))
            f.write("ITEM: BOX BOUNDS pp pp ff\n0 %.6f\n0 %.6f\n0 %.6f\n" % (lx, ly, lz))
            f.write("ITEM: ATOMS id type element x y z\n")
            symbols = atoms.get_chemical_symbols()
            for i in rng.permutation(len(atoms)):
                f.write("%d %d %s %.6f %.6f %.6f\n" % (i + 1, types[symbols[i]], symbols[i], *atoms.positions[i]))


def write_other_formats(frames, rng):
    """One small file of each other format the analyzer reads without ASE."""
    write_lammps_dump(os.path.join(HERE, "graphene-oxide-sheet.lammpstrj"), frames[:2], rng)
    write_lammps_data(os.path.join(HERE, "graphene-oxide-sheet.data"), frames[2], atom_style="full",
                      specorder=["C", "O", "H"])
    write(os.path.join(HERE, "graphene-oxide-sheet.xyz"), frames[1], format="xyz")
    write(os.path.join(HERE, "graphene-oxide-sheet.gro"), frames[1], format="gromacs")
    moves = []
    for _ in range(3):
        atoms = frames[1].copy()
        atoms.positions += rng.normal(scale=0.03, size=atoms.positions.shape)
        moves.append(atoms)
    write_vasp_xdatcar(os.path.join(HERE, "XDATCAR"), moves)


if __name__ == "__main__":
    main()
