#pragma once

#include "tarvelo/analysis/ring_percolation_report.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvelo::tools {

/// The numbers the report prints for one frame: all that is kept of a frame once analysed.
struct FrameSummary {
  std::size_t frame = 0;                                ///< index of the frame in the file, from 0
  std::size_t rings = 0;                                ///< six-membered carbon rings
  std::int32_t intactRings = 0;                         ///< rings with no carbon in a functional group
  double intactFraction = 0.0;                          ///< intactRings / rings; 0 without rings
  double sp2Fraction = 0.0;                             ///< carbons in no group / carbons; 0 without carbon
  std::size_t domains = 0;                              ///< sets of intact rings sharing atoms
  std::int32_t largestDomainRings = 0;                  ///< rings of the largest domain; 0 without domains
  std::array<bool, 3> percolates{false, false, false};  ///< some domain reaches its image along a, b, c
};

FrameSummary summarizeFrame(const core::RingPercolationReport& report, std::size_t frame);

}  // namespace tarvelo::tools
