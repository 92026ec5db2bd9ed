#pragma once

#include "tarvelo/analysis/ring_percolation_report.hpp"

#include <cstddef>

namespace tarvelo::core {

/// Throws std::runtime_error when a ring of the report names an atom outside a frame of atomCount
/// atoms: the report was made for another frame.
void checkRingAtomsFit(const RingPercolationReport& report, std::size_t atomCount);

}  // namespace tarvelo::core
