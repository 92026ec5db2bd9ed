#pragma once

#include "tarvelo/analysis/frame_summary.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/core_export.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvelo::core {

/// What the course chart needs of one analysed frame.
struct CoursePoint {
  std::int64_t frame = 0;           ///< index of the frame in its trajectory
  std::int64_t rings = 0;           ///< six-rings of the frame
  double intactFraction = 0.0;      ///< as in the report
  double sp2Fraction = 0.0;         ///< as in the report
  double largestDomainShare = 0.0;  ///< rings of the largest domain / rings; 0 without rings
  std::array<bool, 3> percolates{false, false, false};  ///< some domain percolates along a, b, c
  std::array<bool, 3> periodic{false, false, false};    ///< the frame's pbc flags
  std::optional<std::int64_t> timestep;  ///< the frame's timestep, when its file gives one
  std::optional<double> time;            ///< the frame's time, when its file gives one (in the file's unit)
  std::vector<std::int64_t> ringSizeCounts;  ///< shortest-path rings of sizes 3, 4, ...; empty = not counted
  std::vector<std::int64_t> defectCounts;    ///< defects by RingDefectKind code - 1; empty = not counted
  std::optional<double> sp3Share;        ///< sp3 carbons / carbons, when the frame has a chemistry census; 0 without carbon
};

/// The course point of an analysed frame.
TARVELO_CORE_EXPORT CoursePoint coursePoint(const FrameSummary& frame);

/// The course point of a frame from its report.
TARVELO_CORE_EXPORT CoursePoint coursePoint(std::int64_t frame, const RingPercolationReport& report);

}  // namespace tarvelo::core
