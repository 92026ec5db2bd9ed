#pragma once

#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/buffer_pool.hpp"
#include "tarvelo/structure/structure.hpp"

namespace tarvelo::core::detail {

/// The distributions of the network's bonds; `frame` and `options` are those it was built with.
/// With a pool, its large array comes from there.
BondDistributions networkDistributions(const Structure& frame, const BondNetwork& network,
                                       const AnalysisOptions& options, BufferPool* pool = nullptr);

}  // namespace tarvelo::core::detail
