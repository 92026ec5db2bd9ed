/*
 * Prints frame summaries as a CSV table. A first scan over the frames settles which optional
 * columns exist; each row then has to repeat the header's column order, with names from
 * core::reportKeys matching core::reportValues by position.
 */
#include "ring_percolation_csv.hpp"

#include <algorithm>
#include <charconv>

namespace tarvelo::tools {

void writeRingPercolationCsv(std::FILE* out, const std::vector<core::FrameSummary>& frames, int maxRingSize) {
  const auto some = [&](auto member) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const core::FrameSummary& f) { return (f.*member).has_value(); });
  };
  const bool timesteps = some(&core::FrameSummary::timestep);
  const bool times = some(&core::FrameSummary::time);
  std::fputs("frame", out);
  if (timesteps) std::fputs(",timestep", out);
  if (times) std::fputs(",time", out);
  // %s reads up to a null byte, so each key's view must end at one.
  for (std::string_view key : core::reportKeys) std::fprintf(out, ",%s", key.data());
  // Ring columns come from maxRingSize but cells from ringSizeCounts, so their numbers must agree:
  // 5 gives rings_3 to rings_5 and needs three counts per frame.
  for (int size = 3; size <= maxRingSize; ++size) std::fprintf(out, ",rings_%d", size);
  std::fputc('\n', out);
  for (const core::FrameSummary& frame : frames) {
    std::fprintf(out, "%zu", frame.frame);
    if (timesteps) {
      std::fputc(',', out);
      if (frame.timestep) std::fprintf(out, "%lld", static_cast<long long>(*frame.timestep));
    }
    if (times) {
      std::fputc(',', out);
      if (frame.time) {
        // As the file wrote it, to the last digit: the shortest text that reads back the same.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, *frame.time).ptr;
        // std::to_chars adds no terminating null, hence the explicit length.
        std::fwrite(text, 1, static_cast<std::size_t>(end - text), out);
      }
    }
    for (const core::ReportValue& value : core::reportValues(frame))
      std::fprintf(out, ",%s", core::reportText(value).c_str());
    for (const std::int64_t count : frame.ringSizeCounts)
      std::fprintf(out, ",%lld", static_cast<long long>(count));
    std::fputc('\n', out);
  }
}

}  // namespace tarvelo::tools
