#pragma once

// The standard band-structure path of a structure's cell, chosen by ASE.

#include "tarvelo/kpath/band_path.hpp"
#include "tarvelo/python/python_object.hpp"
#include "tarvelo/python_export.hpp"
#include "tarvelo/structure/structure.hpp"

namespace tarvelo::core {

/// ASE's `atoms.cell.bandpath()` with its defaults. Throws std::runtime_error
/// "Could not determine the band path for this cell:\n" + Python error when ASE refuses the
/// cell, and a plain std::runtime_error for a special point that is not three numbers.
TARVELO_PYTHON_EXPORT BandPath computeBandPath(const Structure& structure);

/// Reads `path` and `special_points` of an ASE BandPath (or any object that has them).
/// Throws std::runtime_error "Could not read the band path:\n" + Python error when they cannot
/// be read, and a plain std::runtime_error for a special point that is not three numbers.
TARVELO_PYTHON_EXPORT BandPath bandPathFromAse(const PythonObject& bandPath);

}  // namespace tarvelo::core
