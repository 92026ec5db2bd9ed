#pragma once

#include "tarvelo/analysis/carbon_rings.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"

#include <vector>

namespace tarvelo::test {

/// The plain linked-cell search: every atom queried against every image, bins as singly linked
/// lists. Slow, but an independent statement of the results and their order.
std::vector<core::NeighbourPair> referencePairs(const core::Structure& structure, bool searchByDistance,
                                                double radiusFactor);

/// Every simple six-path from every carbon, deduplicated in an ordered map by canonical key.
std::vector<core::CarbonRing> referenceRings(const core::CarbonGraph& graph);

/// The ring analysis step by step: reference rings, ring-bond lists, a breadth-first fill per
/// component with an ordered map of atom images.
core::RingPercolationReport referenceRingPercolation(const core::Structure& frame);

}  // namespace tarvelo::test
