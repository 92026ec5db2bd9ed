#pragma once

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"

#include <cstddef>

namespace tarvelo::core::detail {

/// findShortestPathRings on a bond network built already (with either ListOrder) for a frame of
/// atomCount atoms, so that an analysis of the same frame need not search its bonds again.
RingStatistics shortestPathRingsOf(const BondNetwork& network, std::size_t atomCount, int maxSize, int threads);

}  // namespace tarvelo::core::detail
