#pragma once

#include "tarvelo/analysis/lattice_shift.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Atom i (the owner of the list) is bonded to the image of neighbour translated by shift.
struct CarbonEdge {
  std::int32_t neighbour = 0;  ///< index of the bonded carbon
  LatticeShift shift;          ///< the lattice translation of its image; zero inside the cell

  friend bool operator==(const CarbonEdge&, const CarbonEdge&) = default;
};

/// One edge list per atom (empty for non-carbons); every bond is stored in both directions with
/// opposite shifts, so a bond to an atom's own image appears twice in its list.
using CarbonGraph = std::vector<std::vector<CarbonEdge>>;

/// The carbon–carbon bonds of findNeighbourPairs(structure, true, 1.15). Throws what
/// findNeighbourPairs throws.
TARVELO_CORE_EXPORT CarbonGraph buildCarbonGraph(const Structure& structure);
/// The same graph from pairs already found with findNeighbourPairs(structure, true, 1.15); throws
/// UsageError when a pair names an atom the structure does not have.
TARVELO_CORE_EXPORT CarbonGraph buildCarbonGraph(const Structure& structure,
                                                 const std::vector<NeighbourPair>& pairs);

}  // namespace tarvelo::core
