#pragma once

// Calculation outputs written with the real ase, for the dataset tests.

#include "tarvelo/python/detail/python_call.hpp"
#include "temp_dir.hpp"

#include <pybind11/pybind11.h>

#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;

/// Writes into the directory:
///   sp.extxyz      H2O with a single-point calculator: energy -14.2, forces, stress
///   ref.extxyz     CH4 without calculator; info REF_energy -24.0 and a text under "DFT_energy",
///                  arrays REF_forces, info REF_stress
///   md.extxyz      three frames of H2 with energies -1, -2, -3 and forces
///   atom.extxyz    one O atom with energy -0.5 and config_type IsolatedAtom
///   bare.extxyz    CO2 without any label
///   garbage.xyz    text that no reader takes
/// and returns a scope holding `ase`, `np`, `read` and `write`.
inline pybind11::dict writeCalculationOutputs(const tarvelo::test::TempDir& dir) {
  pybind11::dict scope;
  scope["where"] = dir.path().string();
  core::detail::runPythonScript(R"(
    import os
    import numpy as np
    from ase import Atoms
    from ase.io import read, write
    from ase.calculators.singlepoint import SinglePointCalculator

    def at(name):
        return os.path.join(where, name)

    water = Atoms('H2O', positions=[(0.76, 0.59, 0), (-0.76, 0.59, 0), (0, 0, 0)],
                  cell=[8, 8, 8], pbc=True)
    water_forces = np.arange(9.0).reshape(3, 3) / 10
    water.calc = SinglePointCalculator(water, energy=-14.2, forces=water_forces,
                                       stress=np.array([0.1, 0.2, 0.3, 0.01, 0.02, 0.03]))
    write(at('sp.extxyz'), water, format='extxyz')

    methane = Atoms('CH4', positions=[(0, 0, 0), (0.63, 0.63, 0.63), (-0.63, -0.63, 0.63),
                                      (-0.63, 0.63, -0.63), (0.63, -0.63, -0.63)])
    methane.info['REF_energy'] = -24.0
    methane.info['DFT_energy'] = 'not computed'
    methane.info['REF_stress'] = np.array([1.0, 2.0, 3.0, 0.0, 0.0, 0.0])
    methane.new_array('REF_forces', np.full((5, 3), -0.25))
    write(at('ref.extxyz'), methane, format='extxyz')

    md = []
    for k in range(3):
        h2 = Atoms('H2', positions=[(0, 0, 0), (0, 0, 0.7 + 0.05 * k)], cell=[5, 5, 5], pbc=True)
        h2.calc = SinglePointCalculator(h2, energy=-1.0 - k, forces=np.full((2, 3), 0.1 * k))
        md.append(h2)
    write(at('md.extxyz'), md, format='extxyz')

    atom = Atoms('O', positions=[(5, 5, 5)], cell=[10, 10, 10], pbc=True)
    atom.info['config_type'] = 'IsolatedAtom'
    atom.calc = SinglePointCalculator(atom, energy=-0.5, forces=np.zeros((1, 3)))
    write(at('atom.extxyz'), atom, format='extxyz')

    write(at('bare.extxyz'), Atoms('CO2', positions=[(0, 0, 0), (1.16, 0, 0), (-1.16, 0, 0)]),
          format='extxyz')

    with open(at('garbage.xyz'), 'w') as f:
        f.write('this is\nnot a structure\n')
  )",
                                scope);
  return scope;
}

}  // namespace tarvelo::test
