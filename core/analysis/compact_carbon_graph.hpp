#pragma once

#include "core/analysis/carbon_graph.hpp"
#include "core/analysis/carbon_rings.hpp"

#include <span>
#include <vector>

namespace tarvelo::core {

/// The carbon graph of buildCarbonGraph with all edge lists in one array: the same edges in the
/// same order, without one allocation per atom.
struct CompactCarbonGraph {
  std::vector<std::size_t> start;  ///< atom a owns edges[start[a], start[a + 1])
  std::vector<CarbonEdge> edges;

  std::size_t size() const { return start.size() - 1; }
  std::span<const CarbonEdge> of(std::size_t atom) const {
    return {edges.data() + start[atom], edges.data() + start[atom + 1]};
  }
};

CompactCarbonGraph buildCompactCarbonGraph(const Structure& structure, const std::vector<NeighbourPair>& pairs);

/// findCarbonRings on the compact graph.
std::vector<CarbonRing> findCarbonRings(const CompactCarbonGraph& graph);

}  // namespace tarvelo::core
