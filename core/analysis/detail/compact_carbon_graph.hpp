#pragma once

#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/analysis/carbon_rings.hpp"
#include "tarvelo/analysis/detail/compact_bonds.hpp"

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace tarvelo::core {

/// The carbon graph of buildCarbonGraph in a quarter of the space: the same edges in the same
/// order, all lists in one array, each edge naming its shift by an index into a small table (a
/// frame has few distinct bond shifts).
struct CompactCarbonGraph {
  struct Edge {
    std::int32_t neighbour = 0;
    std::int32_t shift = 0;  ///< index into shifts
  };

  LargeBuffer<std::size_t> start;  ///< atom a owns edges[start[a], start[a + 1])
  LargeBuffer<Edge> edges;
  std::vector<LatticeShift> shifts;

  std::size_t size() const { return start.size() - 1; }
  std::span<const Edge> of(std::size_t atom) const {
    return {edges.data() + start[atom], edges.data() + start[atom + 1]};
  }
};

CompactCarbonGraph buildCompactCarbonGraph(const Structure& structure, const CompactBonds& bonds);

/// findCarbonRings on the compact graph.
std::vector<CarbonRing> findCarbonRings(const CompactCarbonGraph& graph);

/// The rings of findCarbonRings in the same order, handed over one by one instead of kept:
/// edges[k] is the graph edge from atoms[k] to atoms[(k + 1) % 6].
using CompactRingVisitor = std::function<void(const std::array<std::int32_t, 6>& atoms,
                                              const std::array<const CompactCarbonGraph::Edge*, 6>& edges)>;
void forEachCarbonRing(const CompactCarbonGraph& graph, const CompactRingVisitor& visit);

}  // namespace tarvelo::core
