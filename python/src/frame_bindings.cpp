#include "bindings.hpp"
#include "frame_analysis.hpp"
#include "library_errors.hpp"

#include "tarvelo/pdbx/pdbx_reader.hpp"

#include <fstream>
#include <string_view>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {
namespace {

/// The analyzer's test: a line of the first 200000 starts with "_atom_site.Cartn_x" before any
/// "_atom_site_fract_x".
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

}  // namespace

void bindFrames(py::module_& m) {
  m.def(
      "is_pdbx_file",
      [](const std::string& path) {
        py::gil_scoped_release release;
        return isPdbxFile(path);
      },
      "path"_a);
  m.def(
      "analyze_pdbx_file",
      [](const std::string& path, int threads) {
        core::Structure frame = raisingFileError(path, [&] {
          py::gil_scoped_release release;
          return core::readPdbxFile(path);
        });
        return analyzeFrame(std::move(frame), threads);
      },
      "path"_a, "threads"_a = 1);
}

}  // namespace tarvelo::python_module
