#pragma once

#include "tarvelo/analysis/ring_percolation_report.hpp"

#include <cstddef>
#include <cstdint>

namespace tarvelo::core::detail {

/// Throws std::runtime_error when a ring of the report names an atom outside a frame of atomCount
/// atoms: the report was made for another frame.
void checkRingAtomsFit(const RingPercolationReport& report, std::size_t atomCount);

/// Throws the error of checkRingAtomsFit for a ring atom outside the frame.
[[noreturn]] void failRingAtomOutsideFrame(std::int32_t atom, std::size_t atomCount);

}  // namespace tarvelo::core::detail
