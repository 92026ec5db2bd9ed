#pragma once

// The standard band-structure path of a structure's cell, chosen by ASE.

#include "tarvelo/kpath/band_path.hpp"
#include "tarvelo/structure/structure.hpp"

#include <pybind11/pybind11.h>

namespace tarvelo::core {

/// ASE's `atoms.cell.bandpath()` with its defaults. Throws std::runtime_error
/// "Could not determine the band path for this cell:\n" + Python error when ASE refuses the
/// cell, and a plain std::runtime_error for a special point that is not three numbers.
BandPath computeBandPath(const Structure& structure);

/// Reads `path` and `special_points` of an ASE BandPath (or any object that has them).
/// Python errors propagate; a special point that is not three numbers throws std::runtime_error.
BandPath bandPathFromAse(const pybind11::handle& bandPath);

}  // namespace tarvelo::core
