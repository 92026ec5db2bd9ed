#pragma once

// Reading an ASE BandPath object, for the Python-backed code.

#include "tarvelo/kpath/band_path.hpp"

#include <pybind11/pybind11.h>

namespace tarvelo::core::detail {

/// Reads `path` and `special_points` of an ASE BandPath (or any object that has them).
/// Python errors propagate; a special point that is not three numbers throws std::runtime_error.
BandPath bandPathFromAse(const pybind11::handle& bandPath);

}  // namespace tarvelo::core::detail
