#pragma once

#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/analysis/lattice_shift.hpp"
#include "tarvelo/core_export.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// A six-membered carbon ring without chords whose bond shifts sum to zero.
struct CarbonRing {
  /// Walk order: the smallest atom first, then towards whichever of its two ring neighbours comes
  /// first in its edge list.
  std::array<std::int32_t, 6> atoms{};
  /// edgeShifts[k] is the shift of the graph edge from atoms[k] to atoms[(k + 1) % 6].
  std::array<LatticeShift, 6> edgeShifts{};

  friend bool operator==(const CarbonRing&, const CarbonRing&) = default;
};

/// Every six-ring of the graph once, ascending by canonical key (the lexicographically smallest of
/// the twelve ways to write its atoms). Throws std::runtime_error when the graph is so densely
/// bonded that listing its six-rings would not end in reasonable time, and when an edge names an
/// atom the graph has no list for.
TARVELO_CORE_EXPORT std::vector<CarbonRing> findCarbonRings(const CarbonGraph& graph);

}  // namespace tarvelo::core
