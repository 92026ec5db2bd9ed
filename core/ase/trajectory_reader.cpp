#include "tarvelo/ase/trajectory_reader.hpp"

#include "tarvelo/ase/atoms_conversion.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/python/python_call.hpp"

#include <fstream>
#include <string_view>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {

bool isPdbxFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return false;
  constexpr std::string_view cartesian = "_atom_site.Cartn_x";
  constexpr std::string_view fractional = "_atom_site_fract_x";
  std::string line;
  for (int examined = 0; examined < 200000 && std::getline(file, line); ++examined) {
    if (line.size() < cartesian.size()) continue;
    const std::string_view start(line.data(), cartesian.size());
    if (start == cartesian) return true;
    if (start == fractional) return false;
  }
  return false;
}

Structure readStructure(const std::string& path) {
  if (isPdbxFile(path)) return readPdbxFile(path);
  return callPython("Failed to read '" + path + "'",
                    [&] { return structureFromAtoms(py::module_::import("ase.io").attr("read")(path)); });
}

Trajectory readTrajectory(const std::string& path, const std::string& format) {
  if (isPdbxFile(path)) return Trajectory{readPdbxFile(path)};
  return callPython("Failed to read trajectory '" + path + "'", [&] {
    const py::object read = py::module_::import("ase.io").attr("read");
    const py::object result =
        format.empty() ? read(path, "index"_a = ":") : read(path, "index"_a = ":", "format"_a = format);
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
