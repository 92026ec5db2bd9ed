#pragma once

#include "tarvelo/analysis/frame_summary.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tarvelo::tools {

/// Writes the report as CSV: a header line, then one row per frame with the frame's index in
/// the file first, its timestep and time where some frame has one (a column each, empty for a
/// frame without), and the JSON report's keys, values and number format after them. With ring
/// statistics of sizes 3 to maxRingSize (maxRingSize > 0; each frame's ringSizeCounts), columns
/// rings_3 ... rings_maxRingSize follow.
void writeRingPercolationCsv(std::FILE* out, const std::vector<core::FrameSummary>& frames, int maxRingSize = 0);

}  // namespace tarvelo::tools
