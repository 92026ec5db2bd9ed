#pragma once

#include "tarvelo/analysis/ring_percolation_atoms.hpp"

namespace tarvelo::core::detail {

/// The per-atom arrays that follow from the group kinds (atoms.groupKind, filled by the analysis
/// that made the report) and the report.
void fillRingPercolationAtoms(const Structure& frame, const RingPercolationReport& report,
                              RingPercolationAtoms& atoms);

}  // namespace tarvelo::core::detail
