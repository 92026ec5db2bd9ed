#pragma once

#include "tarvelo/analysis/frame_summary.hpp"

#include <cstdio>
#include <vector>

namespace tarvelo::tools {

/// Writes the report as CSV: a header line, then one row per frame with the frame's index in
/// the file first and the JSON report's keys, values and number format after it.
void writeRingPercolationCsv(std::FILE* out, const std::vector<core::FrameSummary>& frames);

}  // namespace tarvelo::tools
