#include "tarvelo/ase/trajectory_reader.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/io/pdbx_content.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <stdexcept>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
using detail::callPython;
using detail::pythonPath;
using detail::structureFromAtoms;

namespace {

/// True for a PDBx/mmCIF file of the own reader, compressed or not.
bool isReadablePdbx(const std::string& path) { return pdbxContent(path) == PdbxContent::Plain; }

/// ase.io.read of a user's path: the name is taken whole, since ASE would otherwise read
/// "a@b.xyz" as frame "b.xyz" of the file "a".
py::object readWithAse(const std::string& path, const py::kwargs& options) {
  return py::module_::import("ase.io").attr("read")(pythonPath(path), "do_not_split_by_at_sign"_a = true,
                                                    **options);
}

}  // namespace

bool isPdbxFile(const std::string& path) { return pdbxContent(path) == PdbxContent::Plain; }

Structure readStructure(const std::string& path) {
  if (isReadablePdbx(path)) return readPdbxContent(path);
  return callPython("Failed to read '" + path + "'",
                    [&] { return structureFromAtoms(readWithAse(path, py::kwargs())); });
}

Trajectory readTrajectory(const std::string& path, const std::string& format) {
  if (isReadablePdbx(path)) return Trajectory{readPdbxContent(path)};
  return callPython("Failed to read trajectory '" + path + "'", [&] {
    py::kwargs options;
    options["index"] = ":";
    if (!format.empty()) options["format"] = format;
    const py::object result = readWithAse(path, options);
    Trajectory frames;
    if (py::isinstance<py::list>(result)) {
      const py::list list = result;
      frames.reserve(list.size());
      for (const py::handle atoms : list) frames.push_back(structureFromAtoms(atoms));
    } else {
      frames.push_back(structureFromAtoms(result));
    }
    return frames;
  });
}

}  // namespace tarvelo::core
