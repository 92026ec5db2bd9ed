/*
 * Writes the CSV report's header and rows in two separate functions that share no state. The
 * caller keeps them aligned by passing the same column choice to both and a maxRingSize that fits
 * the frames' ring counts.
 */
#include "ring_percolation_csv.hpp"

#include "tarvelo/analysis/ring_defects.hpp"

#include <charconv>

namespace tarvelo::tools {

void writeRingPercolationCsvHeader(std::FILE* out, CsvTimeColumns columns, int maxRingSize, bool chemistry) {
  std::fputs("frame", out);
  if (columns.timestep) std::fputs(",timestep", out);
  if (columns.time) std::fputs(",time", out);
  // The %s reads up to a terminating null, so every key must have one right after its text.
  for (std::string_view key : core::reportKeys) std::fprintf(out, ",%s", key.data());
  // A maxRingSize of 5 gives rings_3, rings_4 and rings_5, so a matching row needs three counts; 0
  // gives none.
  for (int size = 3; size <= maxRingSize; ++size) std::fprintf(out, ",rings_%d", size);
  if (maxRingSize > 0)
    for (const std::string_view key : core::ringDefectKeys) std::fprintf(out, ",%s", key.data());
  if (chemistry)
    for (std::string_view key : core::chemistryKeys) std::fprintf(out, ",%s", key.data());
  std::fputc('\n', out);
}

void writeRingPercolationCsvRow(std::FILE* out, const core::FrameSummary& frame, CsvTimeColumns columns) {
  std::fprintf(out, "%zu", frame.frame);
  // StreamedReport cuts these two fields out by finding the first three commas, so they must stay
  // directly behind the frame index. The comma is written even without a value, which keeps later
  // fields in their columns.
  if (columns.timestep) {
    std::fputc(',', out);
    if (frame.timestep) std::fprintf(out, "%lld", static_cast<long long>(*frame.timestep));
  }
  if (columns.time) {
    std::fputc(',', out);
    if (frame.time) {
      // As the file wrote it, to the last digit: the shortest text that reads back the same.
      char text[32];
      // to_chars adds no terminating null, so the length comes from the end pointer.
      const auto end = std::to_chars(text, text + sizeof text, *frame.time).ptr;
      std::fwrite(text, 1, static_cast<std::size_t>(end - text), out);
    }
  }
  for (const core::ReportValue& value : core::reportValues(frame))
    std::fprintf(out, ",%s", core::reportText(value).c_str());
  for (const std::int64_t count : frame.ringSizeCounts)
    std::fprintf(out, ",%lld", static_cast<long long>(count));
  // A frame with ring statistics fills the defect columns the header names, empty where unknown.
  if (!frame.ringSizeCounts.empty())
    for (std::size_t k = 0; k < core::ringDefectKeys.size(); ++k) {
      std::fputc(',', out);
      if (k < frame.defectCounts.size()) std::fprintf(out, "%lld", static_cast<long long>(frame.defectCounts[k]));
    }
  if (frame.chemistry)
    for (const core::ReportValue& value : core::chemistryValues(*frame.chemistry))
      std::fprintf(out, ",%s", core::reportText(value).c_str());
  std::fputc('\n', out);
}

}  // namespace tarvelo::tools
