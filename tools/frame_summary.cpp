/*
 * Boils one frame's ring report down to the few numbers kept for printing, copying its fractions
 * and flags and counting its rings and domains.
 */
#include "frame_summary.hpp"

#include <algorithm>

namespace tarvelo::tools {

FrameSummary summarizeFrame(const core::RingPercolationReport& report, std::size_t frame) {
  FrameSummary summary;
  summary.frame = frame;
  summary.rings = report.rings.size();
  summary.intactRings = static_cast<std::int32_t>(
      std::count_if(report.rings.begin(), report.rings.end(), [](const auto& ring) { return ring.intact; }));
  summary.intactFraction = report.intactFraction;
  summary.sp2Fraction = report.sp2Fraction;
  summary.domains = report.domains.size();
  // A negative largestDomain means there is no domain and gives 0, so the sign is tested before
  // the cast to an unsigned index.
  summary.largestDomainRings =
      report.largestDomain < 0
          ? 0
          : static_cast<std::int32_t>(
                report.domains.at(static_cast<std::size_t>(report.largestDomain)).rings.size());
  summary.percolates = report.percolates;
  return summary;
}

}  // namespace tarvelo::tools
