#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/buffer_pool.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvelo::core::detail {

/// What else one frame's analysis hands its bond network to, once it is built: the analyses that
/// read the same bonds (not called for a frame without atoms, which has none).
using NetworkVisitor = std::function<void(const BondNetwork& network)>;

/// analyzeRingPercolation that also hands out, when `atoms` is given, the kind code of each input
/// atom's functional group (-1 = none) that its bond search found, and with options.chemistry each
/// atom's coordination and fragment; with a pool it takes its large arrays from there and ends the
/// frame for it (BufferPool::sweep). It shows its bond network to `alsoOnNetwork`.
RingPercolationReport analyzeRingPercolation(const Structure& frame, const AnalysisOptions& options,
                                             RingPercolationAtoms* atoms, BufferPool* pool,
                                             const NetworkVisitor& alsoOnNetwork = {});

}  // namespace tarvelo::core::detail
