#include "tarvelo/ase/structure_writer.hpp"

#include "tarvelo/ase/atoms_conversion.hpp"
#include "tarvelo/python/python_call.hpp"
#include "tarvelo/structure/element_table.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {

void writeStructure(const Structure& structure, const std::string& path, const std::string& format) {
  callPython("Failed to write '" + path + "'", [&] {
    const py::object write = py::module_::import("ase.io").attr("write");
    const py::object atoms = atomsFromStructure(structure);
    if (format.empty()) {
      write(path, atoms);
    } else if (format == "espresso-in") {
      py::dict pseudopotentials;
      for (const Atom& atom : structure.atoms) {
        const std::string symbol = elementOf(atom.atomicNumber).symbol;
        pseudopotentials[py::str(symbol)] = symbol + ".upf";
      }
      write(path, atoms, "format"_a = format, "pseudopotentials"_a = pseudopotentials);
    } else {
      write(path, atoms, "format"_a = format);
    }
  });
}

void writeTrajectory(const std::vector<std::shared_ptr<const Structure>>& frames, const std::string& path,
                     const std::string& format) {
  callPython("Failed to write trajectory '" + path + "'", [&] {
    py::list images;
    for (const auto& frame : frames)
      if (frame) images.append(atomsFromStructure(*frame));
    const py::object write = py::module_::import("ase.io").attr("write");
    if (format.empty())
      write(path, images);
    else
      write(path, images, "format"_a = format);
  });
}

Structure repeatStructure(const Structure& structure, std::int32_t na, std::int32_t nb, std::int32_t nc) {
  return callPython("Failed to build supercell (is a unit cell defined?)", [&] {
    const py::object repeated = atomsFromStructure(structure).attr("repeat")(py::make_tuple(na, nb, nc));
    return structureFromAtoms(repeated);
  });
}

}  // namespace tarvelo::core
