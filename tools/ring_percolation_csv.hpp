#pragma once

#include "tarvelo/analysis/frame_summary.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tarvelo::tools {

/// Writes the report as CSV: a header line, then one row per frame with the frame's index in
/// the file first and the JSON report's keys, values and number format after it. With ring
/// statistics (one list of counts per frame, sizes 3 to maxSize), columns rings_3 ... rings_maxSize
/// follow.
void writeRingPercolationCsv(std::FILE* out, const std::vector<core::FrameSummary>& frames,
                             const std::vector<std::vector<std::int64_t>>& ringSizeCounts = {}, int maxSize = 0);

}  // namespace tarvelo::tools
