/*
 * Copies data between ase Atoms objects and structures in both directions. Reading treats atoms,
 * cell and periodicity as mandatory and fails if they are malformed, then adds per-atom arrays,
 * calculator results and velocities as far as they can be had. Writing builds a new Atoms object
 * and puts the per-atom arrays straight into its arrays dict. The detail functions work on
 * pybind11 handles; the public ones wrap them in callPython with a context text.
 */
#include "tarvelo/ase/atoms_conversion.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/numpy_array.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/detail/python_object_access.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <pybind11/stl.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
using detail::atomsObjectFromStructure;
using detail::borrowPythonObject;
using detail::callPython;
using detail::Float64Array;
using detail::ownPythonObject;
using detail::shapeText;
using detail::storeAtomArray;
using detail::structureFromAtoms;
using detail::toFloat64Array;

namespace {

// Needs a two-dimensional array with at least three columns. Unchecked views test the number of
// dimensions but not the indices, so callers check the shape first.
std::vector<Vec3> rowsOf(const Float64Array& array) {
  const auto view = array.unchecked<2>();
  std::vector<Vec3> rows(static_cast<std::size_t>(view.shape(0)));
  for (py::ssize_t i = 0; i < view.shape(0); ++i)
    rows[static_cast<std::size_t>(i)] = {view(i, 0), view(i, 1), view(i, 2)};
  return rows;
}

// The dimension count is tested first because shape(0) and shape(1) throw on an array with too few
// dimensions.
bool isRowsOfThree(const py::array& array, std::size_t rows) {
  return array.ndim() == 2 && static_cast<std::size_t>(array.shape(0)) == rows && array.shape(1) == 3;
}

py::tuple tupleOf(const Vec3& v) { return py::make_tuple(v.x, v.y, v.z); }

/// A new n×3 float64 array holding the vectors, copied in one pass.
Float64Array rowsArray(const std::vector<Vec3>& rows) {
  Float64Array array({py::ssize_t(rows.size()), py::ssize_t(3)});
  auto view = array.mutable_unchecked<2>();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto row = py::ssize_t(i);
    view(row, 0) = rows[i].x;
    view(row, 1) = rows[i].y;
    view(row, 2) = rows[i].z;
  }
  return array;
}

}  // namespace

void detail::storeAtomArray(Structure& structure, const std::string& name, const py::handle& value,
                            std::size_t atomCount) {
  try {
    const Float64Array array = toFloat64Array(value);
    if (array.ndim() == 1 && static_cast<std::size_t>(array.shape(0)) == atomCount) {
      const auto view = array.unchecked<1>();
      std::vector<double> values(atomCount);
      for (std::size_t i = 0; i < atomCount; ++i) values[i] = view(py::ssize_t(i));
      structure.setScalarArray(name, std::move(values));
    } else if (isRowsOfThree(array, atomCount)) {
      std::vector<Vec3> rows = rowsOf(array);
      std::vector<double> norms(rows.size());
      // Computed before rows is moved away; a row (3, 4, 0) stored as "forces" gives 5 under
      // "|forces|".
      std::transform(rows.begin(), rows.end(), norms.begin(), [](const Vec3& v) { return norm(v); });
      structure.setVectorArray(name, std::move(rows));
      structure.setScalarArray("|" + name + "|", std::move(norms));
    }
  } catch (const py::error_already_set&) {
    // Not convertible to numbers: not per-atom data.
  }
}

Structure detail::structureFromAtoms(const py::handle& atoms) {
  const auto symbols = atoms.attr("get_chemical_symbols")().cast<std::vector<std::string>>();
  const std::size_t n = symbols.size();
  const Float64Array positions = toFloat64Array(atoms.attr("get_positions")());
  // The view throws unless there are two dimensions, so shape(1) can be read in the check below.
  // Zero atoms pass with a (0, 3) array.
  const auto positionView = positions.unchecked<2>();
  if (static_cast<std::size_t>(positions.shape(0)) != n || positions.shape(1) != 3)
    throw std::runtime_error("The positions of an Atoms object with " + std::to_string(n) +
                             " atoms must form an array of shape (" + std::to_string(n) + ", 3), not " +
                             shapeText(positions) + ".");

  Structure structure;
  structure.atoms.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto row = py::ssize_t(i);
    structure.addAtom(
        {atomicNumberOf(symbols[i]), {positionView(row, 0), positionView(row, 1), positionView(row, 2)}});
  }

  const Float64Array cell = toFloat64Array(atoms.attr("get_cell")());
  if (cell.ndim() != 2 || cell.shape(0) != 3 || cell.shape(1) != 3)
    throw std::runtime_error("The cell of an Atoms object must be a 3×3 array, not " + shapeText(cell) + ".");
  const std::vector<Vec3> lattice = rowsOf(cell);
  structure.cell.a = lattice[0];
  structure.cell.b = lattice[1];
  structure.cell.c = lattice[2];

  const auto pbc = atoms.attr("get_pbc")().attr("tolist")().cast<std::vector<bool>>();
  if (pbc.size() < 3)
    throw std::runtime_error("The periodicity of an Atoms object must have three entries, not " +
                             std::to_string(pbc.size()) + ".");
  structure.cell.pbc = {pbc[0], pbc[1], pbc[2]};

  const py::dict arrays = atoms.attr("arrays");
  for (const auto& [key, value] : arrays) {
    const auto name = py::str(key).cast<std::string>();
    if (name == "numbers" || name == "positions") continue;
    storeAtomArray(structure, name, value, n);
  }

  // Calculator results are optional: a missing calc or results attribute raises a Python error,
  // which ends this step but not the conversion. Arrays stored earlier stay.
  try {
    const py::object calc = atoms.attr("calc");
    if (!calc.is_none()) {
      const py::dict results = calc.attr("results");
      for (const auto& [key, value] : results)
        storeAtomArray(structure, py::str(key).cast<std::string>(), value, n);
    }
  } catch (const py::error_already_set&) {
    // No calculator results to keep.
  }

  try {
    const Float64Array velocities = toFloat64Array(atoms.attr("get_velocities")());
    if (n >= 1 && isRowsOfThree(velocities, n)) {
      std::vector<Vec3> rows = rowsOf(velocities);
      // ase returns zeros for atoms without momenta, so velocities are kept only if some atom
      // exceeds 1e-12; then all rows are stored, including those of resting atoms.
      const bool moving =
          std::any_of(rows.begin(), rows.end(), [](const Vec3& v) { return norm(v) > 1e-12; });
      if (moving) structure.setVectorArray("velocities", std::move(rows));
    }
  } catch (const py::error_already_set&) {
    // No velocities.
  }
  return structure;
}

py::object detail::atomsObjectFromStructure(const Structure& structure) {
  const std::size_t n = structure.atoms.size();
  py::list symbols;
  std::vector<Vec3> positions;
  positions.reserve(n);
  for (const Atom& atom : structure.atoms) {
    symbols.append(elementOf(atom.atomicNumber).symbol);
    positions.push_back(atom.position);
  }
  py::object atoms =
      py::module_::import("ase").attr("Atoms")("symbols"_a = symbols, "positions"_a = rowsArray(positions));
  // Without a volume the new object keeps ase's default cell and periodicity, so pbc flags set on
  // such a structure are not passed on.
  if (structure.cell.hasVolume()) {
    const Cell& cell = structure.cell;
    atoms.attr("set_cell")(py::make_tuple(tupleOf(cell.a), tupleOf(cell.b), tupleOf(cell.c)));
    atoms.attr("set_pbc")(py::make_tuple(cell.pbc[0], cell.pbc[1], cell.pbc[2]));
  }

  // This is the dict of the Atoms object itself, so entries assigned below take effect at once. A
  // plain dict checks no lengths, hence the size tests in both loops.
  py::object arrays = atoms.attr("arrays");
  for (const auto& [name, values] : structure.vectorArrays) {
    // A name present in both maps is left to the scalar loop, since the dict holds one value per
    // name.
    if (values.size() != n || structure.scalarArrays.count(name) != 0) continue;
    Float64Array array = rowsArray(values);
    // set_velocities stores momenta, from which get_velocities computes its result on reading; the
    // plain array is added as well.
    if (name == "velocities") atoms.attr("set_velocities")(array);
    arrays[py::str(name)] = array;
  }
  for (const auto& [name, values] : structure.scalarArrays) {
    // Names beginning with a bar are the form storeAtomArray gives to row norms. They are left out
    // because reading the vector array back makes them again.
    if (values.size() != n || name.starts_with("|")) continue;
    // Built without a base object, the array copies the values and does not depend on the
    // structure's lifetime.
    arrays[py::str(name)] = Float64Array(py::ssize_t(values.size()), values.data());
  }
  return atoms;
}

Structure structureFromAtoms(const PythonObject& atoms) {
  const std::string context = "Could not convert an Atoms object";
  // With a borrowed pybind11 object as argument, the inner call resolves to the detail overload,
  // not to this function.
  return callPython(context, [&] { return structureFromAtoms(borrowPythonObject(atoms, context)); });
}

PythonObject atomsFromStructure(const Structure& structure) {
  return callPython("Could not build an Atoms object",
                    [&] { return ownPythonObject(atomsObjectFromStructure(structure)); });
}

void storeAtomArray(Structure& structure, const std::string& name, const PythonObject& value,
                    std::size_t atomCount) {
  const std::string context = "Could not store the per-atom array '" + name + "'";
  callPython(context,
             [&] { storeAtomArray(structure, name, borrowPythonObject(value, context), atomCount); });
}

}  // namespace tarvelo::core
