#pragma once

// Structures cross the module boundary as numpy arrays (numbers, positions, cell, pbc and
// per-atom data), so that no Python loop ever runs over the atoms.

#include "tarvelo/structure/flat_cell.hpp"
#include "tarvelo/structure/structure.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace tarvelo::python_module {

using PositionArray = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;
using NumberArray = pybind11::array_t<std::int64_t, pybind11::array::c_style | pybind11::array::forcecast>;

/// The arrays of an Atoms object, checked for shape; holding them keeps their buffers alive.
struct AtomsArrays {
  NumberArray numbers;      ///< (n,)
  PositionArray positions;  ///< (n, 3), Å
  PositionArray cell;       ///< (3, 3), rows a, b, c
  std::array<bool, 3> pbc{false, false, false};
};

/// Checks the shapes and the cell; throws pybind11::value_error with a full-sentence message.
AtomsArrays checkedAtomsArrays(const pybind11::handle& numbers, const pybind11::handle& positions,
                               const pybind11::handle& cell, const pybind11::handle& pbc);

/// Refuses periodic arrays whose cell has no volume, which a file could not hold as periodic.
void requireCellVolume(const AtomsArrays& arrays);

/// The frame an analysis reads from the arrays, with what completeFlatCell did to its cell; a
/// periodic cell that cannot be completed is refused as requireCellVolume refuses it. Call with
/// the GIL held: it is released while the frame is built.
core::Structure frameForAnalysis(const AtomsArrays& arrays, core::FlatCellCompletion& completion);

/// The element of atomic number `number` at `index` of the atomic numbers: a whole number from 0
/// (no element) to 118. Throws std::invalid_argument (ValueError in Python) naming the entry.
std::int32_t checkedAtomicNumber(double number, std::size_t index);

/// The structure the arrays describe; needs no GIL. An atomic number outside the element table is
/// refused as checkedAtomicNumber refuses it.
core::Structure structureFromArrays(const AtomsArrays& arrays);

/// numbers, positions, cell and pbc of the structure, and each scalar array under its name, as numpy arrays.
pybind11::dict arraysFromStructure(const core::Structure& structure);

}  // namespace tarvelo::python_module
