#pragma once

#include "tarvelo/analysis/frame_summary.hpp"

#include <cstdio>

namespace tarvelo::tools {

// The report as CSV: a header line, then one row per frame with the frame's index in the file
// first, its timestep and time where some frame has one (a column each, empty for a frame
// without), and the JSON report's keys, values and number format after them. With ring
// statistics of sizes 3 to maxRingSize (maxRingSize > 0; each frame's ringSizeCounts), columns
// rings_3 ... rings_maxRingSize follow, then one per defect kind under its key (ringDefectKeys,
// each frame's defectCounts).

/// The optional columns a CSV report has: those some frame of it has a value for.
struct CsvTimeColumns {
  bool timestep = false;
  bool time = false;
};

/// Writes the header line; with `chemistry`, the chemistry census's columns end it, as they end
/// the rows of frames that have a census.
void writeRingPercolationCsvHeader(std::FILE* out, CsvTimeColumns columns, int maxRingSize = 0,
                                   bool chemistry = false);

/// Writes the frame's row.
void writeRingPercolationCsvRow(std::FILE* out, const core::FrameSummary& frame, CsvTimeColumns columns);

}  // namespace tarvelo::tools
