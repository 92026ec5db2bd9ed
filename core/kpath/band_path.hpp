#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/kpath/k_path.hpp"
#include "tarvelo/kpath/k_point.hpp"

#include <string>
#include <vector>

namespace tarvelo::core {

/// The standard band-structure path of a cell, as ASE chooses it.
struct BandPath {
  std::vector<KPoint> specialPoints;  ///< every special point of the lattice, in ASE's order
  std::string path;                   ///< labels one after another, segments split by "," (GXWKGLUWLK,UX)
};

/// The segments that `path` names, each label replaced by its special point. Labels are read
/// as ASE reads them: an upper-case letter followed by lower-case letters and digits.
/// Throws std::runtime_error for a label that is not among `specialPoints`.
TARVELO_CORE_EXPORT KPath kPathFromBandPath(const BandPath& bandPath);

}  // namespace tarvelo::core
