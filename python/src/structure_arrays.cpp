/*
 * Converts between numpy arrays and core::Structure. Input goes through checkedAtomsArrays, which
 * settles types and shapes, and then through structureFromArrays, which reads the buffers without
 * bounds checks and relies on those shapes. frameForAnalysis adds the completion of a flat cell
 * and refuses a periodic cell without volume; arraysFromStructure goes the other way.
 */
#include "structure_arrays.hpp"

#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace tarvelo::python_module {
namespace {

// Writes a shape as Python prints a tuple: (5, 3), with the trailing comma in (5,), and () for a
// scalar.
std::string shapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < array.ndim(); ++d) text += (d ? ", " : "") + std::to_string(array.shape(d));
  return text + (array.ndim() == 1 ? ",)" : ")");
}

bool hasShape(const py::array& array, std::initializer_list<py::ssize_t> shape) {
  // Compared first, because shape(d) is valid only for a dimension the array has.
  if (array.ndim() != py::ssize_t(shape.size())) return false;
  py::ssize_t d = 0;
  for (py::ssize_t extent : shape)
    if (array.shape(d++) != extent) return false;
  return true;
}

template <class Array>
Array asArray(const py::handle& value, const char* what) {
  Array array = Array::ensure(value);
  // Tests for a failed conversion, not for length: an array without elements passes. The Python
  // error state is cleared so that only the value_error below is reported.
  if (!array) {
    PyErr_Clear();
    throw py::value_error(std::string("The ") + what + " cannot be read as an array of numbers.");
  }
  return array;
}

}  // namespace

std::int32_t checkedAtomicNumber(double number, std::size_t index) {
  try {
    return core::elementOfNumber(number, true);
  } catch (const std::invalid_argument& error) {
    // Puts the entry in front of the library's message, as in "numbers[7]: ...", so that the user
    // can find it among many atoms.
    throw std::invalid_argument("numbers[" + std::to_string(index) + "]: " + error.what());
  }
}

AtomsArrays checkedAtomsArrays(const py::handle& numbers, const py::handle& positions, const py::handle& cell,
                               const py::handle& pbc) {
  AtomsArrays arrays;
  // Numbers that are not whole would be cut to whole ones by the cast: each is checked first.
  if (const py::array given = py::array::ensure(numbers); !given) {
    // Not reported here: the conversion of the same object by asArray below fails with the common
    // message.
    PyErr_Clear();
  } else if (given.dtype().kind() == 'f') {
    const auto values = asArray<py::array_t<double, py::array::c_style | py::array::forcecast>>(given, "atomic numbers");
    const double* data = values.data();
    // The shape is not checked yet, so k counts through all elements in row order. Without this
    // loop 6.5 would be cut to 6 and pass as carbon. Integer input skips it and has its range
    // checked in structureFromArrays.
    for (py::ssize_t k = 0; k < values.size(); ++k) checkedAtomicNumber(data[k], static_cast<std::size_t>(k));
  }
  arrays.numbers = asArray<NumberArray>(numbers, "atomic numbers");
  arrays.positions = asArray<PositionArray>(positions, "positions");
  arrays.cell = asArray<PositionArray>(cell, "cell");
  const auto flags = asArray<py::array_t<bool, py::array::c_style | py::array::forcecast>>(pbc, "pbc");

  if (arrays.numbers.ndim() != 1)
    throw py::value_error("The atomic numbers must form an array of shape (n,), not " +
                          shapeText(arrays.numbers) + ".");
  // Valid only after the check for one dimension. The number of atoms then sets the shape of the
  // positions: no atoms still need positions of shape (0, 3), and a plain empty list, of shape
  // (0,), is refused.
  const py::ssize_t n = arrays.numbers.shape(0);
  if (!hasShape(arrays.positions, {n, 3}))
    throw py::value_error("The positions of " + std::to_string(n) + " atoms must form an array of shape (" +
                          std::to_string(n) + ", 3), not " + shapeText(arrays.positions) + ".");
  if (!hasShape(arrays.cell, {3, 3}))
    throw py::value_error("The cell must be a 3×3 array, not " + shapeText(arrays.cell) + ".");
  if (!hasShape(flags, {3}))
    throw py::value_error("The periodicity must have three entries, not " + shapeText(flags) + ".");
  // A single True for pbc does not get here: it has shape () and was refused above.
  for (int k = 0; k < 3; ++k) arrays.pbc[static_cast<std::size_t>(k)] = flags.at(k);
  return arrays;
}

void requireCellVolume(const AtomsArrays& arrays) {
  const auto c = arrays.cell.unchecked<2>();
  core::Cell lattice;
  lattice.a = {c(0, 0), c(0, 1), c(0, 2)};
  lattice.b = {c(1, 0), c(1, 1), c(1, 2)};
  lattice.c = {c(2, 0), c(2, 1), c(2, 2)};
  // Names the first periodic axis: without a volume, periodicity along b and c is reported as b.
  // Without a periodic axis, a cell of zeros passes.
  for (int k = 0; k < 3; ++k)
    if (arrays.pbc[static_cast<std::size_t>(k)] && !lattice.hasVolume())
      throw py::value_error(std::string("The atoms are periodic along ") + (k == 0 ? "a" : k == 1 ? "b" : "c") +
                            " but have no cell with a volume; set a cell or turn periodicity off.");
}

core::Structure frameForAnalysis(const AtomsArrays& arrays, core::FlatCellCompletion& completion) {
  core::Structure frame;
  {
    // Possible because the code below only reads buffers that arrays keeps alive and creates no
    // Python objects.
    py::gil_scoped_release release;
    frame = structureFromArrays(arrays);
    completion = core::completeFlatCell(frame);
  }
  // Checks the caller's arrays and not the frame, whose cell and periodicity completeFlatCell may
  // have changed.
  if (completion == core::FlatCellCompletion::PeriodicityIgnored) requireCellVolume(arrays);
  return frame;
}

core::Structure structureFromArrays(const AtomsArrays& arrays) {
  const auto numbers = arrays.numbers.unchecked<1>();
  const auto positions = arrays.positions.unchecked<2>();
  const auto n = static_cast<std::size_t>(numbers.shape(0));
  core::Structure structure;
  structure.atoms.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto row = py::ssize_t(i);
    const std::int64_t z = numbers(row);
    // Numbers inside the element table are taken directly. Others, such as -1, go to
    // checkedAtomicNumber for its error, which names the entry.
    structure.atoms[i] = {z >= 0 && z < core::elementCount ? static_cast<std::int32_t>(z)
                                                            : checkedAtomicNumber(static_cast<double>(z), i),
                          {positions(row, 0), positions(row, 1), positions(row, 2)}};
  }
  const auto c = arrays.cell.unchecked<2>();
  structure.cell.a = {c(0, 0), c(0, 1), c(0, 2)};
  structure.cell.b = {c(1, 0), c(1, 1), c(1, 2)};
  structure.cell.c = {c(2, 0), c(2, 1), c(2, 2)};
  structure.cell.pbc = arrays.pbc;
  return structure;
}

py::dict arraysFromStructure(const core::Structure& structure) {
  const auto n = py::ssize_t(structure.atoms.size());
  py::array_t<std::int64_t> numbers(n);
  py::array_t<double> positions({n, py::ssize_t(3)});
  auto z = numbers.mutable_unchecked<1>();
  auto r = positions.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const core::Atom& atom = structure.atoms[static_cast<std::size_t>(i)];
    z(i) = atom.atomicNumber;
    r(i, 0) = atom.position.x;
    r(i, 1) = atom.position.y;
    r(i, 2) = atom.position.z;
  }
  py::array_t<double> cell({py::ssize_t(3), py::ssize_t(3)});
  auto c = cell.mutable_unchecked<2>();
  const std::array<core::Vec3, 3> rows{structure.cell.a, structure.cell.b, structure.cell.c};
  for (py::ssize_t k = 0; k < 3; ++k) {
    c(k, 0) = rows[static_cast<std::size_t>(k)].x;
    c(k, 1) = rows[static_cast<std::size_t>(k)].y;
    c(k, 2) = rows[static_cast<std::size_t>(k)].z;
  }
  py::dict result;
  result["numbers"] = numbers;
  result["positions"] = positions;
  result["cell"] = cell;
  result["pbc"] = py::make_tuple(structure.cell.pbc[0], structure.cell.pbc[1], structure.cell.pbc[2]);
  py::dict arrays;
  // A scalar array whose length differs from the number of atoms is left out, since it cannot be
  // matched to them: 7 values for 8 atoms do not appear in the result. The others are copied.
  for (const auto& [name, values] : structure.scalarArrays)
    if (py::ssize_t(values.size()) == n) arrays[py::str(name)] = py::array_t<double>(n, values.data());
  result["arrays"] = arrays;
  return result;
}

}  // namespace tarvelo::python_module
