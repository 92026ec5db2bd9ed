#include "ring_percolation_json.hpp"

#include <algorithm>
#include <cstdint>

namespace tarvelo::tools {
namespace {

const char* jsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace

void writeRingPercolationJson(std::FILE* out, const std::vector<core::RingPercolationReport>& reports) {
  std::fputs("[\n", out);
  for (std::size_t k = 0; k < reports.size(); ++k) {
    const core::RingPercolationReport& report = reports[k];
    const auto intactRings = std::int32_t(std::count_if(report.rings.begin(), report.rings.end(),
                                                        [](const auto& ring) { return ring.intact; }));
    const std::int32_t largestDomainRings =
        report.largestDomain < 0
            ? 0
            : std::int32_t(report.domains.at(std::size_t(report.largestDomain)).rings.size());
    std::fprintf(
        out,
        "%s  {\"rings\": %zu, \"intact_rings\": %d, \"intact_fraction\": %.10g, \"sp2_fraction\": %.10g, "
        "\"domains\": %zu, \"largest_domain_rings\": %d, \"percolates_a\": %s, \"percolates_b\": %s, "
        "\"percolates_c\": %s}",
        k == 0 ? "" : ",\n", report.rings.size(), intactRings, report.intactFraction, report.sp2Fraction,
        report.domains.size(), largestDomainRings, jsonBool(report.percolates[0]),
        jsonBool(report.percolates[1]), jsonBool(report.percolates[2]));
  }
  std::fputs("\n]\n", out);
}

}  // namespace tarvelo::tools
