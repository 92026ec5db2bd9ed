#pragma once

#include "tarvelo/analysis/frame_summary.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"

#include <cstdio>
#include <vector>

namespace tarvelo::tools {

/// Writes the analyzer's JSON array, one object per frame and line.
void writeRingPercolationJson(std::FILE* out, const std::vector<core::FrameSummary>& frames);

/// The same for whole reports.
void writeRingPercolationJson(std::FILE* out, const std::vector<core::RingPercolationReport>& reports);

}  // namespace tarvelo::tools
