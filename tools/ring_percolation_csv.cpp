#include "ring_percolation_csv.hpp"

namespace tarvelo::tools {

void writeRingPercolationCsv(std::FILE* out, const std::vector<core::FrameSummary>& frames) {
  std::fputs("frame", out);
  for (std::string_view key : core::reportKeys) std::fprintf(out, ",%s", key.data());
  std::fputc('\n', out);
  for (const core::FrameSummary& frame : frames) {
    std::fprintf(out, "%zu", frame.frame);
    for (const core::ReportValue& value : core::reportValues(frame))
      std::fprintf(out, ",%s", core::reportText(value).c_str());
    std::fputc('\n', out);
  }
}

}  // namespace tarvelo::tools
