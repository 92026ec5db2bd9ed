#include "ring_percolation_csv.hpp"

namespace tarvelo::tools {

void writeRingPercolationCsv(std::FILE* out, const std::vector<core::FrameSummary>& frames, int maxRingSize) {
  std::fputs("frame", out);
  for (std::string_view key : core::reportKeys) std::fprintf(out, ",%s", key.data());
  for (int size = 3; size <= maxRingSize; ++size) std::fprintf(out, ",rings_%d", size);
  std::fputc('\n', out);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    std::fprintf(out, "%zu", frames[k].frame);
    for (const core::ReportValue& value : core::reportValues(frames[k]))
      std::fprintf(out, ",%s", core::reportText(value).c_str());
    for (const std::int64_t count : frames[k].ringSizeCounts) std::fprintf(out, ",%lld", static_cast<long long>(count));
    std::fputc('\n', out);
  }
}

}  // namespace tarvelo::tools
