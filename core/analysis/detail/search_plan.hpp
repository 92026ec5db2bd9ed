#pragma once

#include "tarvelo/analysis/detail/bond_rule.hpp"
#include "tarvelo/analysis/detail/numbers.hpp"
#include "tarvelo/analysis/lattice_shift.hpp"
#include "tarvelo/structure/structure.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <algorithm>
#include <vector>

namespace tarvelo::core::detail {

/// What one pass over a frame's atoms learns: their bounding box, the largest coordinate and the
/// largest covalent radius of their elements.
struct AtomExtent {
  Vec3 low, high;
  double scale = 0.0;
  float largestRadius = 0.0f;

  void add(const Vec3& p, float radius) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    scale = std::max(scale, maxAbs(p));
    largestRadius = std::max(largestRadius, radius);
  }
  void add(const AtomExtent& other) {
    add(other.low, other.largestRadius);
    add(other.high, other.largestRadius);
    scale = std::max(scale, other.scale);
  }
};

/// A periodic image the search visits.
struct Image {
  Vec3 translation;
  LatticeShift shift;
  bool self;      ///< the zero image: an atom never bonds to itself here
  bool positive;  ///< lexicographically positive: the one direction of a self-image bond
};

/// What a bond search needs to know about a frame, validated.
struct SearchPlan {
  bool periodic = false;
  bool byDistance = false;  ///< the distance search runs at all
  double searchRadius = 0.0;
  std::vector<Image> images;  ///< only when byDistance
  AtomExtent atoms;           ///< only when the frame has atoms
};

/// Checks the frame and the radius factor for a bond search (throwing what findNeighbourPairs
/// throws) and lists the periodic images the search must visit, on up to `threads` threads. The
/// search reaches the longest pair cut-off of the rule whose two elements the frame holds.
SearchPlan planSearch(const Structure& structure, bool searchByDistance, const BondRule& rule, int threads);

}  // namespace tarvelo::core::detail
