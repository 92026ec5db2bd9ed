#pragma once

// The one way the Python-backed code reads numbers out of Python: a C-ordered float64 array.

#include <pybind11/numpy.h>

#include <string>

namespace tarvelo::core::detail {

using Float64Array = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

/// numpy.asarray(value, dtype="float64") as a C-ordered array; a Python error when numpy cannot
/// convert the value.
inline Float64Array toFloat64Array(const pybind11::handle& value) {
  using namespace pybind11::literals;
  return Float64Array(pybind11::module_::import("numpy").attr("asarray")(value, "dtype"_a = "float64"));
}

/// The shape as Python prints it: "(3,)", "(2, 3)".
inline std::string shapeText(const pybind11::array& array) {
  std::string text = "(";
  for (pybind11::ssize_t d = 0; d < array.ndim(); ++d)
    text += (d ? ", " : "") + std::to_string(array.shape(d));
  return text + (array.ndim() == 1 ? ",)" : ")");
}

}  // namespace tarvelo::core::detail
