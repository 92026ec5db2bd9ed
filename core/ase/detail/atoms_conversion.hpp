#pragma once

// The pybind11 side of the conversion between ase Atoms objects and structures, for the
// Python-backed code; the public form takes PythonObject.

#include "tarvelo/structure/structure.hpp"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace tarvelo::core::detail {

/// Symbols, positions, cell, pbc, per-atom arrays, calculator results and velocities of an Atoms object.
/// Python errors while reading symbols, positions, cell, pbc or "arrays" propagate;
/// throws std::runtime_error when positions, cell or pbc do not have the shapes of an Atoms object.
Structure structureFromAtoms(const pybind11::handle& atoms);

/// A new Atoms object with the structure's atoms, cell (when it has a volume) and per-atom arrays.
pybind11::object atomsObjectFromStructure(const Structure& structure);

/// Stores a per-atom value from Python: length n as a scalar array, n×3 as a vector array plus
/// its row norms under "|name|". Any other shape, or a value numpy cannot convert, is ignored.
void storeAtomArray(Structure& structure, const std::string& name, const pybind11::handle& value,
                    std::size_t atomCount);

}  // namespace tarvelo::core::detail
