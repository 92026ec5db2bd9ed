#pragma once

#include "tarvelo/kpath/k_point.hpp"

#include <vector>

namespace tarvelo::core {

/// Segments of a band-structure path, each visited in order; the path jumps between the
/// last point of one segment and the first point of the next.
using KPath = std::vector<std::vector<KPoint>>;

}  // namespace tarvelo::core
