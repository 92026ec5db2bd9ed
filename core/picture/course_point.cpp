#include "tarvelo/picture/course_point.hpp"

namespace tarvelo::core {

CoursePoint coursePoint(std::int64_t frame, const RingPercolationReport& report) {
  CoursePoint point;
  point.frame = frame;
  point.rings = static_cast<std::int64_t>(report.rings.size());
  point.intactFraction = report.intactFraction;
  point.sp2Fraction = report.sp2Fraction;
  if (report.largestDomain >= 0 && static_cast<std::size_t>(report.largestDomain) < report.domains.size() &&
      !report.rings.empty())
    point.largestDomainShare =
        static_cast<double>(report.domains[static_cast<std::size_t>(report.largestDomain)].rings.size()) /
        static_cast<double>(report.rings.size());
  point.percolates = report.percolates;
  point.periodic = report.periodic;
  return point;
}

}  // namespace tarvelo::core
