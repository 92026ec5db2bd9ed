#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/detail/buffer_pool.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core::detail {

/// analyzeRingPercolation that also hands out, when `atoms` is given, the kind code of each input
/// atom's functional group (-1 = none) that its bond search found, and with options.chemistry each
/// atom's coordination and fragment; with a pool it takes its large arrays from there and ends the
/// frame for it (BufferPool::sweep). With `distributions`, it fills them from the same bond search.
RingPercolationReport analyzeRingPercolation(const Structure& frame, const AnalysisOptions& options,
                                             RingPercolationAtoms* atoms, BufferPool* pool,
                                             BondDistributions* distributions = nullptr);

}  // namespace tarvelo::core::detail
