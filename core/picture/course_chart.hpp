#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/picture/course_point.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvelo::core {

/// What a course chart shows beyond the points.
struct CourseChartOptions {
  std::string title;  ///< above the plot, e.g. the trajectory's file; empty = none
};

/// SVG chart of a trajectory's course: intact fraction, sp2 fraction and the largest domain's share
/// of the rings (a solid, a dashed and a dotted line, so that lines lying on one another stay
/// apart) against the time when every point has one, else against the timestep when every point
/// has one, else against the frame index; with axes, ticks, labels and a legend, and below the plot
/// one row of marks per periodic axis for the frames percolating along it. When the points have
/// ring statistics, an axis of its own below shows the counts of the ring sizes other than six that
/// occur in some frame and of the defects that do, in colours told apart with any colour vision
/// (Okabe and Ito's) and dash patterns that keep lines on one another apart (the defects
/// dash-dotted). Points are drawn in the given order (normally ascending
/// frame). Without points the chart says so. Throws nothing but std::bad_alloc.
TARVELO_CORE_EXPORT std::string courseChartSvg(const std::vector<CoursePoint>& points,
                                               const CourseChartOptions& options = {});
/// The same written to the stream (whose locale does not matter).
TARVELO_CORE_EXPORT void writeCourseChartSvg(std::ostream& out, const std::vector<CoursePoint>& points,
                                             const CourseChartOptions& options = {});

}  // namespace tarvelo::core
