#pragma once

#include "tarvelo/analysis/detail/large_buffer.hpp"
#include "tarvelo/structure/structure.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// A bond of findNeighbourPairs in a third of the space: the translation is an index into a
/// per-frame table and the bond order is left to whoever needs it.
struct CompactBond {
  std::int32_t i = 0;
  std::int32_t j = 0;
  std::int32_t image = 0;  ///< index into CompactBonds::translations
};

/// The bonds of findNeighbourPairs, in the same order.
struct CompactBonds {
  LargeBuffer<CompactBond> bonds;
  /// Å; the periodic images of the search in their order, then one entry per reported forced bond.
  std::vector<Vec3> translations;
};

/// findNeighbourPairs without a NeighbourPair per bond: what the analyses of a whole frame read.
CompactBonds findCompactBonds(const Structure& structure, bool searchByDistance, double radiusFactor);

}  // namespace tarvelo::core
