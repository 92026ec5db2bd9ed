#pragma once

#include "tarvelo/analysis/frame_summary.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tarvelo::tools {

/// Writes one frame's object, "{" to "}", on one line.
void writeRingPercolationJsonObject(std::FILE* out, const core::FrameSummary& frame);

/// Writes the analyzer's JSON array, one object per frame and line. A frame with ring statistics
/// (counts of sizes 3, 4, ...) ends its object with them under "ring_size_counts", then with its
/// defect counts under their keys (ringDefectKeys).
void writeRingPercolationJson(std::FILE* out, const std::vector<core::FrameSummary>& frames);

/// The same for whole reports.
void writeRingPercolationJson(std::FILE* out, const std::vector<core::RingPercolationReport>& reports);

}  // namespace tarvelo::tools
