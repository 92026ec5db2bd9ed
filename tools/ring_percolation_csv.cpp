#include "ring_percolation_csv.hpp"

namespace tarvelo::tools {

void writeRingPercolationCsv(std::FILE* out, const std::vector<FrameSummary>& frames) {
  std::fputs(
      "frame,rings,intact_rings,intact_fraction,sp2_fraction,domains,largest_domain_rings,percolates_a,"
      "percolates_b,percolates_c\n",
      out);
  const auto text = [](bool value) { return value ? "true" : "false"; };
  for (const FrameSummary& frame : frames)
    std::fprintf(out, "%zu,%zu,%d,%.10g,%.10g,%zu,%d,%s,%s,%s\n", frame.frame, frame.rings, frame.intactRings,
                 frame.intactFraction, frame.sp2Fraction, frame.domains, frame.largestDomainRings,
                 text(frame.percolates[0]), text(frame.percolates[1]), text(frame.percolates[2]));
}

}  // namespace tarvelo::tools
