#include "tarvelo/ase/cell_band_path.hpp"

#include "tarvelo/ase/atoms_conversion.hpp"
#include "tarvelo/python/python_call.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace tarvelo::core {
namespace {

KPoint specialPoint(const py::module_& numpy, const py::handle& label, const py::handle& value) {
  KPoint point;
  point.label = py::str(label);
  const auto array = py::array_t<double, py::array::forcecast>(numpy.attr("asarray")(value));
  // Not a Python error, so it carries no band-path context.
  if (array.ndim() != 1)
    throw std::runtime_error("array has incorrect number of dimensions: " + std::to_string(array.ndim()) +
                             "; expected 1");
  if (array.shape(0) < 3)
    throw std::runtime_error("The special point '" + point.label + "' has " + std::to_string(array.shape(0)) +
                             " coordinates; a k-point needs three.");
  const auto view = array.unchecked<1>();
  point.k = {view(0), view(1), view(2)};
  return point;
}

}  // namespace

BandPath bandPathFromAse(const py::handle& bandPath) {
  BandPath result;
  result.path = py::str(bandPath.attr("path"));
  const py::module_ numpy = py::module_::import("numpy");
  const py::dict points = bandPath.attr("special_points");
  for (const auto& [label, value] : points) result.specialPoints.push_back(specialPoint(numpy, label, value));
  return result;
}

BandPath computeBandPath(const Structure& structure) {
  const py::object atoms = atomsFromStructure(structure);
  return callPython("Could not determine the band path for this cell",
                    [&] { return bandPathFromAse(atoms.attr("cell").attr("bandpath")()); });
}

}  // namespace tarvelo::core
