#include "bindings.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/pdbx/pdbx_writer.hpp"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {

void bindPdbx(py::module_& m) {
  m.def(
      "read_pdbx",
      [](const std::string& path) {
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
        requireCellVolume(arrays);
        core::Structure structure = structureFromArrays(arrays);
        if (!labels.is_none()) {
          const py::dict columns = labels;
          const auto chains = columns["chain_id"].cast<std::vector<std::string>>();
          const auto residues = columns["residue_name"].cast<std::vector<std::string>>();
          const auto names = columns["atom_name"].cast<std::vector<std::string>>();
          const auto sequence = columns["residue_seq"].cast<std::vector<std::int32_t>>();
          const std::size_t n = structure.atoms.size();
          if (chains.size() != n || residues.size() != n || names.size() != n || sequence.size() != n)
            throw py::value_error("Residue labels need one entry per atom.");
          std::vector<core::ResidueInfo> info(n);
          for (std::size_t i = 0; i < n; ++i) info[i] = {chains[i], residues[i], sequence[i], names[i]};
          structure.setAtomLabels(std::move(info));
        }
        raisingAs(PyExc_OSError, [&] {
          py::gil_scoped_release release;
          core::writePdbxFile(structure, path);
        });
      },
      "path"_a, "numbers"_a, "positions"_a, "cell"_a, "pbc"_a, "labels"_a = py::none());
}

}  // namespace tarvelo::python_module
