/*
 * Hands structures to ase by building temporary Atoms objects, either to write them with
 * ase.io.write or to repeat them and convert the result back. Each operation runs inside
 * callPython from conversion to result, so conversion and ase errors alike are reported under one
 * context naming the failed task.
 */
#include "tarvelo/ase/structure_writer.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/element_table.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
using detail::atomsObjectFromStructure;
using detail::callPython;
using detail::pythonPath;
using detail::structureFromAtoms;

void writeStructure(const Structure& structure, const std::string& path, const std::string& format) {
  callPython("Failed to write '" + path + "'", [&] {
    const py::object write = py::module_::import("ase.io").attr("write");
    const py::object atoms = atomsObjectFromStructure(structure);
    if (format.empty()) {
      write(pythonPath(path), atoms);
    } else if (format == "espresso-in") {
      py::dict pseudopotentials;
      // Keyed by symbol, so repeated atoms rewrite the same entry: Mo, S, S gives one entry Mo.upf
      // and one S.upf.
      for (const Atom& atom : structure.atoms) {
        const std::string symbol = elementOf(atom.atomicNumber).symbol;
        pseudopotentials[py::str(symbol)] = symbol + ".upf";
      }
      write(pythonPath(path), atoms, "format"_a = format, "pseudopotentials"_a = pseudopotentials);
    } else {
      write(pythonPath(path), atoms, "format"_a = format);
    }
  });
}

void writeTrajectory(const std::vector<std::shared_ptr<const Structure>>& frames, const std::string& path,
                     const std::string& format) {
  callPython("Failed to write trajectory '" + path + "'", [&] {
    // The frames are all converted before the write starts, so they are in memory together. A null
    // entry leaves no gap: with A, null, B the list holds B as its second image.
    py::list images;
    for (const auto& frame : frames)
      if (frame) images.append(atomsObjectFromStructure(*frame));
    const py::object write = py::module_::import("ase.io").attr("write");
    if (format.empty())
      write(pythonPath(path), images);
    else
      write(pythonPath(path), images, "format"_a = format);
  });
}

Structure repeatStructure(const Structure& structure, std::int32_t na, std::int32_t nb, std::int32_t nc) {
  return callPython("Failed to build supercell (is a unit cell defined?)", [&] {
    // The counts multiply: 2, 2, 1 turns 3 atoms into 12.
    const py::object repeated =
        atomsObjectFromStructure(structure).attr("repeat")(py::make_tuple(na, nb, nc));
    return structureFromAtoms(repeated);
  });
}

}  // namespace tarvelo::core
