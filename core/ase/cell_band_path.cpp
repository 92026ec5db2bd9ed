/*
 * Asks ASE for the band path of a structure's cell and copies the path text and labelled special
 * points into a BandPath. computeBandPath makes an Atoms object and calls bandpath() on its cell;
 * the result, like an object passed in by the caller, goes through the detail reader, which
 * converts the points one by one.
 */
#include "tarvelo/ase/cell_band_path.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/ase/detail/cell_band_path.hpp"
#include "tarvelo/python/detail/numpy_array.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/detail/python_object_access.hpp"

#include <pybind11/stl.h>

#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace tarvelo::core {
using detail::atomsObjectFromStructure;
using detail::bandPathFromAse;
using detail::borrowPythonObject;
using detail::callPython;
using detail::Float64Array;
using detail::toFloat64Array;

namespace {

KPoint specialPoint(const py::handle& label, const py::handle& value) {
  KPoint point;
  point.label = py::str(label);
  const Float64Array array = toFloat64Array(value);
  // Not a Python error, so it carries no band-path context.
  if (array.ndim() != 1)
    throw std::runtime_error("array has incorrect number of dimensions: " + std::to_string(array.ndim()) +
                             "; expected 1");
  // Reached only for one-dimensional arrays, so shape(0) exists. Two values throw; of four, the
  // first three are used.
  if (array.shape(0) < 3)
    throw std::runtime_error("The special point '" + point.label + "' has " + std::to_string(array.shape(0)) +
                             " coordinates; a k-point needs three.");
  const auto view = array.unchecked<1>();
  point.k = {view(0), view(1), view(2)};
  return point;
}

}  // namespace

BandPath detail::bandPathFromAse(const py::handle& bandPath) {
  BandPath result;
  result.path = py::str(bandPath.attr("path"));
  const py::dict points = bandPath.attr("special_points");
  // The points keep the iteration order of the dict. One bad point throws, and no partial path is
  // returned.
  for (const auto& [label, value] : points) result.specialPoints.push_back(specialPoint(label, value));
  return result;
}

BandPath bandPathFromAse(const PythonObject& bandPath) {
  const std::string context = "Could not read the band path";
  return callPython(context, [&] { return bandPathFromAse(borrowPythonObject(bandPath, context)); });
}

BandPath computeBandPath(const Structure& structure) {
  return callPython("Could not determine the band path for this cell", [&] {
    // The detail overload takes the pybind11 result directly, so building, asking and reading
    // share one error context.
    return bandPathFromAse(atomsObjectFromStructure(structure).attr("cell").attr("bandpath")());
  });
}

}  // namespace tarvelo::core
