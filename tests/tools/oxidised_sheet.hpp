#pragma once

// A small periodic graphene sheet oxidised further in every frame, written by ASE and by hand
// in the files users bring: extended XYZ with the elements (and each frame's index as
// frame_id), a LAMMPS text dump and LAMMPS data files with atom types 1 = C, 2 = O, 3 = H.

#include "cli_run.hpp"

#include <string>

namespace tarvelo::test {

inline constexpr const char* oxidisedSheetScript = R"(
import numpy as np
from ase import Atoms
from ase.io import write

CC, CO, OH = 1.42, 1.43, 0.97
nx, ny = 4, 3
a, b = CC * np.sqrt(3.0), 3.0 * CC
basis = [(0.0, 0.0), (a / 2, CC / 2), (a / 2, 1.5 * CC), (0.0, 2.0 * CC)]
carbons = [(i * a + x, j * b + y, 7.5) for j in range(ny) for i in range(nx) for x, y in basis]
cell = [nx * a, ny * b, 15.0]
rng = np.random.default_rng(7)
order = rng.permutation(len(carbons))
frames = []
for k in range(6):
    atoms = Atoms('C%d' % len(carbons), positions=carbons, cell=cell, pbc=True)
    for n, c in enumerate(order[: 3 * k]):
        side = 1.0 if n % 2 == 0 else -1.0
        p = np.array(carbons[c])
        atoms += Atoms('OH', positions=[p + (0, 0, side * CO), p + (0, 0, side * (CO + OH))])
    atoms.positions += rng.normal(0.0, 0.02, (len(atoms), 3))
    atoms.info['frame_id'] = k
    frames.append(atoms)
write('sheet.extxyz', frames, format='extxyz')

types = {'C': 1, 'O': 2, 'H': 3}
with open('sheet.lammpstrj', 'w') as dump:
    for k, atoms in enumerate(frames):
        n = len(atoms)
        dump.write('ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n%d\n' % (100 * k, n))
        dump.write('ITEM: BOX BOUNDS pp pp pp\n')
        for length in cell:
            dump.write('0 %.10f\n' % length)
        dump.write('ITEM: ATOMS id type x y z\n')
        for i in rng.permutation(n):
            x, y, z = atoms.positions[i]
            dump.write('%d %d %.10f %.10f %.10f\n' % (i + 1, types[atoms[i].symbol], x, y, z))

def write_data(path, atoms, style_comment, charge=''):
    with open(path, 'w') as data:
        data.write('oxidised sheet\n\n%d atoms\n3 atom types\n\n' % len(atoms))
        for length, axis in zip(cell, 'xyz'):
            data.write('0 %.10f %slo %shi\n' % (length, axis, axis))
        data.write('\nMasses\n\n1 12.011\n2 15.999\n3 1.008\n\nAtoms%s\n\n' % style_comment)
        for i, atom in enumerate(atoms):
            x, y, z = atom.position
            data.write('%d %d%s %.10f %.10f %.10f\n' % (i + 1, types[atom.symbol], charge, x, y, z))
write_data('sheet.data', frames[3], ' # atomic')
write_data('unnamed-style.data', frames[3], '')
write_data('unnamed-charge.data', frames[3], '', charge=' 0.0')
write('frame3.extxyz', frames[3], format='extxyz')
)";

/// Writes sheet.extxyz, sheet.lammpstrj, sheet.data (its frame 3, "Atoms # atomic"),
/// unnamed-style.data (the same without the style), unnamed-charge.data (the same in atom style
/// charge, unnamed) and frame3.extxyz into dir.
inline void writeOxidisedSheet(const tarvelo::test::TempDir& dir) { runPython(dir, oxidisedSheetScript); }

}  // namespace tarvelo::test
