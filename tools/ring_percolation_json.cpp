#include "ring_percolation_json.hpp"

namespace tarvelo::tools {
namespace {

const char* jsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace

void writeRingPercolationJson(std::FILE* out, const std::vector<FrameSummary>& frames) {
  std::fputs("[\n", out);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const FrameSummary& frame = frames[k];
    std::fprintf(
        out,
        "%s  {\"rings\": %zu, \"intact_rings\": %d, \"intact_fraction\": %.10g, \"sp2_fraction\": %.10g, "
        "\"domains\": %zu, \"largest_domain_rings\": %d, \"percolates_a\": %s, \"percolates_b\": %s, "
        "\"percolates_c\": %s}",
        k == 0 ? "" : ",\n", frame.rings, frame.intactRings, frame.intactFraction, frame.sp2Fraction,
        frame.domains, frame.largestDomainRings, jsonBool(frame.percolates[0]), jsonBool(frame.percolates[1]),
        jsonBool(frame.percolates[2]));
  }
  std::fputs("\n]\n", out);
}

void writeRingPercolationJson(std::FILE* out, const std::vector<core::RingPercolationReport>& reports) {
  std::vector<FrameSummary> frames;
  frames.reserve(reports.size());
  for (std::size_t k = 0; k < reports.size(); ++k) frames.push_back(summarizeFrame(reports[k], k));
  writeRingPercolationJson(out, frames);
}

}  // namespace tarvelo::tools
