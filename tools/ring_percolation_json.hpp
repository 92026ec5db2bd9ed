#pragma once

#include "tarvelo/analysis/frame_summary.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tarvelo::tools {

/// Writes the analyzer's JSON array, one object per frame and line. With ring statistics (one list
/// of counts per frame, sizes 3, 4, ...), each object ends with them under "ring_size_counts".
void writeRingPercolationJson(std::FILE* out, const std::vector<core::FrameSummary>& frames,
                              const std::vector<std::vector<std::int64_t>>& ringSizeCounts = {});

/// The same for whole reports.
void writeRingPercolationJson(std::FILE* out, const std::vector<core::RingPercolationReport>& reports);

}  // namespace tarvelo::tools
