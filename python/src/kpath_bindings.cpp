/*
 * Turns k-path segments from Python, each a list of (label, three coordinates) pairs, into text in
 * the style asked for. The segments are first copied into a core::KPath, then the style name
 * selects the formatter.
 */
#include "bindings.hpp"
#include "library_errors.hpp"

#include "tarvelo/kpath/k_path_writers.hpp"

#include <pybind11/stl.h>

#include <tuple>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {

void bindKPath(py::module_& m) {
  using Segments = std::vector<std::vector<std::tuple<std::string, std::array<double, 3>>>>;
  m.def(
      "format_kpath",
      [](const std::string& style, const Segments& segments, int points) {
        core::KPath path;
        for (const auto& segment : segments) {
          auto& points_ = path.emplace_back();
          // Segments stay separate: two lists of two points give a path of two segments, not one
          // of four points.
          for (const auto& [label, k] : segment) points_.push_back({label, k});
        }
        return raisingAs(PyExc_ValueError, [&] {
          if (style == "ase") return core::formatKPathAse(path, points);
          // This formatter takes no point count, so `points` has no effect for 'castep'.
          if (style == "castep") return core::formatKPathCastep(path);
          if (style == "qe") return core::formatKPathQe(path, points);
          if (style == "vasp") return core::formatKPathVasp(path, points);
          if (style == "siesta") return core::formatKPathSiesta(path, points);
          // A value_error is a pybind11 builtin_exception, which raisingAs passes on untouched.
          throw py::value_error("Unknown k-path style '" + style +
                                "'; the styles are 'ase', 'castep', 'qe', 'vasp' and 'siesta'.");
        });
      },
      "style"_a, "segments"_a, "points"_a);
}

}  // namespace tarvelo::python_module
