/*
 * Reads and writes PDBx files for Python, with the atoms as numpy arrays and the residue labels as
 * four columns of one entry per atom. Reading parses the file without the GIL, then copies the
 * atoms and their labels into Python objects. Writing goes the other way: the arrays are checked,
 * the structure is built, the labels are validated and attached, and the file is written last. A
 * bad array or label therefore raises ValueError before the writer has touched the path.
 */
#include "bindings.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/pdbx/pdbx_writer.hpp"

#include <pybind11/stl.h>

#include <cstdint>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {
namespace {

// Just lists and tuples pass. A plain string is a sequence too, and for two atoms "AB" would
// otherwise count as two labels.
py::list labelColumn(const py::dict& columns, const char* name, std::size_t atoms) {
  // A missing column raises Python's KeyError here.
  const py::object column = columns[name];
  if (!py::isinstance<py::list>(column) && !py::isinstance<py::tuple>(column))
    throw py::value_error(std::string("Residue labels '") + name + "' need a list, not " +
                          std::string(py::str(py::type::of(column).attr("__name__"))) + ".");
  const py::list list(column);
  if (list.size() != atoms) throw py::value_error("Residue labels need one entry per atom.");
  return list;
}

/// The labels' text as it is: a lone surrogate stays in the bytes (not UTF-8), where the writer
/// finds it and says why the label cannot be written.
std::vector<std::string> labelTexts(const py::dict& columns, const char* name, std::size_t atoms) {
  std::vector<std::string> texts;
  for (const py::handle item : labelColumn(columns, name, atoms)) {
    if (!py::isinstance<py::str>(item))
      throw py::value_error(std::string("Residue label '") + name + "' of atom " +
                            std::to_string(texts.size() + 1) + " is a " +
                            std::string(py::str(py::type::of(item).attr("__name__"))) + ", not a string.");
    // The encoder returns a new reference, which the object takes over, or null with the Python
    // error already set, which the next line passes on.
    const py::object bytes =
        py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(item.ptr(), "utf-8", "surrogatepass"));
    if (!bytes) throw py::error_already_set();
    // Giving the length explicitly keeps a label with a NUL character whole.
    texts.emplace_back(PyBytes_AS_STRING(bytes.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())));
  }
  return texts;
}

// Converts the residue numbers one by one and refuses what does not fit 32 bits. The atom number
// in the message counts from 1: when the third entry fails, two numbers are stored and the text
// says atom 3.
std::vector<std::int32_t> sequenceNumbers(const py::dict& columns, std::size_t atoms) {
  std::vector<std::int32_t> numbers;
  for (const py::handle item : labelColumn(columns, "residue_seq", atoms)) {
    // Python's bool is a subclass of int, so True would pass as 1 without the second test.
    bool integer = py::isinstance<py::int_>(item) && !py::isinstance<py::bool_>(item);
    long long value = integer ? PyLong_AsLongLong(item.ptr()) : 0;
    // PyLong_AsLongLong returns -1 both for the number -1 and on overflow; the pending error tells
    // them apart. It must be cleared, and a value such as 2**70 then gets the same message as one
    // just above INT32_MAX.
    if (integer && value == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      integer = false;
    }
    if (!integer || value < INT32_MIN || value > INT32_MAX)
      throw py::value_error("Residue label 'residue_seq' of atom " + std::to_string(numbers.size() + 1) +
                            " is not a 32-bit integer.");
    numbers.push_back(static_cast<std::int32_t>(value));
  }
  return numbers;
}

}  // namespace

void bindPdbx(py::module_& m) {
  m.def(
      "read_pdbx",
      [](const std::string& path) {
        // The path is passed along so that a missing file raises FileNotFoundError and other
        // library failures raise OSError.
        core::Structure structure = raisingFileError(path, [&] {
          py::gil_scoped_release release;
          return core::readPdbxFile(path);
        });
        py::dict result = arraysFromStructure(structure);
        const std::size_t n = structure.atoms.size();
        std::vector<std::string> chains(n), residues(n), names(n);
        py::array_t<std::int32_t> sequence{py::ssize_t(n)};
        auto seq = sequence.mutable_unchecked<1>();
        for (std::size_t i = 0; i < n; ++i) {
          const core::ResidueInfo& label = structure.atomLabel(i);
          chains[i] = label.chainId;
          residues[i] = label.residueName;
          names[i] = label.atomName;
          seq(py::ssize_t(i)) = label.residueSeq;
        }
        py::dict labels;
        // The text columns become Python lists of str, while residue_seq is a numpy array of
        // 32-bit integers.
        labels["chain_id"] = chains;
        labels["residue_name"] = residues;
        labels["residue_seq"] = sequence;
        labels["atom_name"] = names;
        result["labels"] = labels;
        return result;
      },
      "path"_a);

  m.def(
      "write_pdbx",
      [](const std::string& path, const py::handle& numbers, const py::handle& positions,
         const py::handle& cell, const py::handle& pbc, const py::object& labels) {
        const AtomsArrays arrays = checkedAtomsArrays(numbers, positions, cell, pbc);
        // The shape check alone lets a periodic structure with a flat cell through; this call
        // refuses it.
        requireCellVolume(arrays);
        core::Structure structure = structureFromArrays(arrays);
        if (!labels.is_none()) {
          const py::dict columns = labels;
          const std::size_t n = structure.atoms.size();
          const auto chains = labelTexts(columns, "chain_id", n);
          const auto residues = labelTexts(columns, "residue_name", n);
          const auto names = labelTexts(columns, "atom_name", n);
          const auto sequence = sequenceNumbers(columns, n);
          std::vector<core::ResidueInfo> info(n);
          // labelColumn has already demanded n entries per column, so the index fits all four. In
          // the braces the sequence number comes before the atom name.
          for (std::size_t i = 0; i < n; ++i) info[i] = {chains[i], residues[i], sequence[i], names[i]};
          structure.setAtomLabels(std::move(info));
        }
        // Plain raisingAs is enough here: a path that does not exist yet is normal when writing.
        raisingAs(PyExc_OSError, [&] {
          py::gil_scoped_release release;
          core::writePdbxFile(structure, path);
        });
      },
      "path"_a, "numbers"_a, "positions"_a, "cell"_a, "pbc"_a, "labels"_a = py::none());
}

}  // namespace tarvelo::python_module
