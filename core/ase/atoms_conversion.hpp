#pragma once

// Conversion between ase Atoms objects and structures; what survives a round trip through
// ase is decided here.

#include "tarvelo/python/python_object.hpp"
#include "tarvelo/python_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <string>

namespace tarvelo::core {

/// Symbols, positions, cell, pbc, per-atom arrays, calculator results and velocities of an Atoms
/// object. Throws std::runtime_error "Could not convert an Atoms object:\n" + Python error when
/// reading symbols, positions, cell, pbc or "arrays" fails, and when positions, cell or pbc do
/// not have the shapes of an Atoms object. Needs a live PythonRuntime.
TARVELO_PYTHON_EXPORT Structure structureFromAtoms(const PythonObject& atoms);

/// A new Atoms object with the structure's atoms, cell (when it has a volume) and per-atom
/// arrays. Throws std::runtime_error "Could not build an Atoms object:\n" + Python error.
TARVELO_PYTHON_EXPORT PythonObject atomsFromStructure(const Structure& structure);

/// Stores a per-atom value from Python: length n as a scalar array, n×3 as a vector array plus
/// its row norms under "|name|". Any other shape, or a value numpy cannot convert, is ignored.
TARVELO_PYTHON_EXPORT void storeAtomArray(Structure& structure, const std::string& name,
                                          const PythonObject& value, std::size_t atomCount);

}  // namespace tarvelo::core
