/*
 * Formats frame summaries as JSON, with one function for a single object and two for a whole
 * array. StreamedReport calls the object writer directly and adds the array's brackets and
 * separators itself, so its layout and the one here must change together.
 */
#include "ring_percolation_json.hpp"

#include "tarvelo/analysis/ring_defects.hpp"

namespace tarvelo::tools {

void writeRingPercolationJsonObject(std::FILE* out, const core::FrameSummary& frame) {
  std::fputc('{', out);
  const auto values = core::reportValues(frame);
  // Values and keys are paired by index, so both must keep the same order. The later members all
  // start with a comma and rely on a value written here.
  for (std::size_t i = 0; i < values.size(); ++i)
    std::fprintf(out, "%s\"%s\": %s", i == 0 ? "" : ", ", core::reportKeys[i].data(),
                 core::reportText(values[i]).c_str());
  const std::vector<std::int64_t>& counts = frame.ringSizeCounts;
  if (!counts.empty()) {
    std::fprintf(out, ", \"%s\": [", core::ringSizeCountsKey.data());
    for (std::size_t i = 0; i < counts.size(); ++i)
      std::fprintf(out, "%s%lld", i == 0 ? "" : ", ", static_cast<long long>(counts[i]));
    std::fputc(']', out);
  }
  const std::vector<std::int64_t>& defects = frame.defectCounts;
  // The shorter of the two lists ends the loop, so a kind without a count is left out, where the
  // CSV row has an empty field.
  for (std::size_t i = 0; i < defects.size() && i < core::ringDefectKeys.size(); ++i)
    std::fprintf(out, ", \"%s\": %lld", core::ringDefectKeys[i].data(), static_cast<long long>(defects[i]));
  if (frame.chemistry) {
    const auto census = core::chemistryValues(*frame.chemistry);
    for (std::size_t i = 0; i < census.size(); ++i)
      std::fprintf(out, ", \"%s\": %s", core::chemistryKeys[i].data(), core::reportText(census[i]).c_str());
  }
  std::fputc('}', out);
}

void writeRingPercolationJson(std::FILE* out, const std::vector<core::FrameSummary>& frames) {
  std::fputs("[\n", out);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // The separator goes before each object, so none trails the last; an empty list gives the
    // brackets with a blank line between.
    std::fputs(k == 0 ? "  " : ",\n  ", out);
    writeRingPercolationJsonObject(out, frames[k]);
  }
  std::fputs("\n]\n", out);
}

void writeRingPercolationJson(std::FILE* out, const std::vector<core::RingPercolationReport>& reports) {
  std::vector<core::FrameSummary> frames;
  frames.reserve(reports.size());
  // The report's position in the vector, from 0, goes to summarizeFrame as its second argument.
  for (std::size_t k = 0; k < reports.size(); ++k) frames.push_back(core::summarizeFrame(reports[k], k));
  writeRingPercolationJson(out, frames);
}

}  // namespace tarvelo::tools
