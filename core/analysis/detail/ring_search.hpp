#pragma once

#include "tarvelo/analysis/carbon_rings.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tarvelo::core::detail {

using RingAtoms = std::array<std::int32_t, 6>;
using RingEdges = std::array<const BondNetwork::Edge*, 6>;

/// One ring of findCarbonRings on the network's carbon–carbon bonds: its atoms by input index (as
/// findCarbonRings lists them), the same atoms by internal index in some order of the ring, and
/// edges[k], an edge of the network joining internal atom k to the next. Start atoms are shared between
/// threads in chunks of internal indices; `chunk` says which. The order of the rings is the search's own.
using RingVisitor = std::function<void(std::size_t chunk, const RingAtoms& input, const RingAtoms& internal,
                                       const RingEdges& edges)>;

/// The smallest of the twelve ways to write the ring's atoms (given in walk order): from the
/// smallest atom towards the smaller of its two ring neighbours.
RingAtoms canonicalKey(const RingAtoms& atoms);

/// findCarbonRings on a graph whose neighbours are all in range.
std::vector<CarbonRing> ringsOfCarbonGraph(const CarbonGraph& graph);

std::size_t ringSearchChunks(const BondNetwork& network);
/// Throws std::runtime_error as findCarbonRings does.
void forEachRing(const BondNetwork& network, int threads, const RingVisitor& visit);

}  // namespace tarvelo::core::detail
