/*
 * Reduces an analysed frame to the values a course chart plots; the overload taking a report
 * summarises it first, then follows the same path.
 */
#include "tarvelo/picture/course_point.hpp"

namespace tarvelo::core {

CoursePoint coursePoint(const FrameSummary& frame) {
  CoursePoint point;
  point.frame = static_cast<std::int64_t>(frame.frame);
  point.rings = static_cast<std::int64_t>(frame.rings);
  point.intactFraction = frame.intactFraction;
  point.sp2Fraction = frame.sp2Fraction;
  // Without rings the share keeps its default 0; dividing 0 by 0 would give NaN.
  if (frame.rings > 0)
    point.largestDomainShare = static_cast<double>(frame.largestDomainRings) / static_cast<double>(frame.rings);
  point.percolates = frame.percolates;
  point.periodic = frame.periodic;
  point.timestep = frame.timestep;
  point.time = frame.time;
  point.ringSizeCounts = frame.ringSizeCounts;
  point.defectCounts = frame.defectCounts;
  // A census without carbon gives 0, while a frame without a census leaves sp3Share empty, so the
  // two stay distinct.
  if (const auto& census = frame.chemistry)
    point.sp3Share = census->carbons > 0
                         ? static_cast<double>(census->sp3Carbons) / static_cast<double>(census->carbons)
                         : 0.0;
  return point;
}

CoursePoint coursePoint(std::int64_t frame, const RingPercolationReport& report) {
  return coursePoint(summarizeFrame(report, static_cast<std::size_t>(frame)));
}

}  // namespace tarvelo::core
