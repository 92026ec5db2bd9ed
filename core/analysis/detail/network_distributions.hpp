#pragma once

#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/buffer_pool.hpp"
#include "tarvelo/structure/structure.hpp"

namespace tarvelo::core::detail {

/// The distributions of the network's bonds; `frame` and `options` are those it was built with.
/// `positions` holds the atoms' positions in the network's order, as buildBondNetwork leaves them;
/// when it is empty they are gathered here, on an array from the pool when one is given.
BondDistributions networkDistributions(const Structure& frame, const BondNetwork& network,
                                       const AnalysisOptions& options, const LargeBuffer<Vec3>& positions,
                                       BufferPool* pool = nullptr);

}  // namespace tarvelo::core::detail
