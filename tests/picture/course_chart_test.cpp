/*
 * Course points are turned into an SVG chart, which is parsed back into elements and checked by
 * geometry and text rather than against a stored picture. The first test covers the step before
 * that, in which a ring percolation report becomes one CoursePoint per frame. The chart tests then
 * find paths by their classes, take the axis lines as the scale, and compare vertices, marks and
 * labels with the input points. Two tests look at the raw SVG text instead, because dash patterns
 * and number formatting are what they are about.
 */
#include "tarvelo/picture/course_chart.hpp"

#include "tarvelo/analysis/ring_percolation.hpp"

#include "analysis/fixtures.hpp"
#include "picture/svg_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <locale>
#include <set>
#include <sstream>

namespace tarvelo::test {
namespace {

using core::CoursePoint;
using core::Structure;

// Returns the first match, or nullptr, which also serves to show that a path is absent. The
// pointer refers into elements, so the vector must outlive it and stay unchanged.
const SvgElement* pathOf(const std::vector<SvgElement>& elements, const std::string& classes) {
  for (const SvgElement& e : elements)
    if (e.tag == "path" && hasClasses(e, classes)) return &e;
  return nullptr;
}

TEST(CoursePoint, TakesTheReportsNumbers) {
  Structure s = rectangularGraphene(4, 1, {true, false, false});
  // The cell is widened along b to make room for a coronene flake 30 above the strip, so that the
  // two stay separate domains.
  s.cell.b = {0, 60, 0};
  for (const auto& atom : coronene().atoms) s.addAtom({6, atom.position + core::Vec3{0, 30, 0}});
  const core::RingPercolationReport r = core::analyzeRingPercolation(s);
  const CoursePoint p = core::coursePoint(7, r);
  EXPECT_EQ(p.frame, 7);
  // Coronene has 7 rings and the strip 4. The flake is thus the largest domain with a share of
  // 7/11, although it is the strip that percolates along a.
  EXPECT_EQ(p.rings, 11);
  EXPECT_EQ(p.intactFraction, r.intactFraction);
  EXPECT_EQ(p.sp2Fraction, r.sp2Fraction);
  EXPECT_DOUBLE_EQ(p.largestDomainShare, 7.0 / 11.0);
  EXPECT_EQ(p.percolates, (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(p.periodic, (std::array<bool, 3>{true, false, false}));
  // Without rings the share must be 0, not the NaN of dividing 0 by 0.
  EXPECT_EQ(core::coursePoint(0, core::analyzeRingPercolation(Structure{})).largestDomainShare, 0.0);
}

// The series, their scale against the axes, the percolation marks per periodic axis and the legend.
TEST(CourseChart, SeriesMarksAndAxesFollowThePoints) {
  // Twelve frames numbered 10 to 32. The first intact fraction and the last domain share differ
  // from the rest, so a line drawn from the wrong field or in reverse order fails.
  std::vector<CoursePoint> points;
  for (int i = 0; i < 12; ++i) {
    CoursePoint p;
    p.frame = 10 + 2 * i;
    p.intactFraction = i == 0 ? 1.0 : 0.5;
    p.sp2Fraction = 0.9;
    p.largestDomainShare = i == 11 ? 0.0 : 0.25;
    p.periodic = {true, true, false};
    p.percolates = {i < 5, i < 2, false};
    points.push_back(p);
  }
  // The title holds characters with a meaning in markup. It must come back unchanged from the
  // parser, which requires the chart to escape them.
  const std::vector<SvgElement> e = parseSvg(core::courseChartSvg(points, {"run & <one>"}));

  // The value axis runs from the x axis (0) to the top of the y axis (1).
  const SvgElement* xAxis = pathOf(e, "axis x");
  const SvgElement* yAxis = pathOf(e, "axis y");
  ASSERT_NE(xAxis, nullptr);
  ASSERT_NE(yAxis, nullptr);
  // The second member of a point is its y on the page, which grows downward in SVG, so one is
  // smaller than zero. The interpolation further down works with that sign as it is.
  const double zero = subpathPoints(xAxis->d).at(0).at(0).second;
  const double one = subpathPoints(yAxis->d).at(0).at(0).second;  // drawn from the top down

  const char* names[3] = {"intact-fraction", "sp2-fraction", "largest-domain-share"};
  // A negative value means that no series has been looked at yet.
  double previousX = -1;
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(names[s]);
    const SvgElement* line = pathOf(e, std::string("series ") + names[s]);
    ASSERT_NE(line, nullptr);
    const auto vertices = subpathPoints(line->d).at(0);
    ASSERT_EQ(vertices.size(), points.size());
    // The markers of a series share one path, with one subpath per point.
    EXPECT_EQ(countSubpaths(e, std::string("markers ") + names[s]), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double value = s == 0   ? points[i].intactFraction
                           : s == 1 ? points[i].sp2Fraction
                                    : points[i].largestDomainShare;
      // A value is placed linearly between the two axis ends: 0.25 must lie a quarter of the way
      // from zero to one.
      EXPECT_NEAR(vertices[i].second, zero + value * (one - zero), 0.11) << i;
      if (i > 0) {
        EXPECT_GT(vertices[i].first, vertices[i - 1].first);
      }
    }
    if (previousX >= 0) {
      // The three series must start at the same x, since they share their frames.
      EXPECT_EQ(vertices[0].first, previousX);
    }
    previousX = vertices[0].first;
  }
  // There is one mark for each frame that percolates along the axis: frames 0 to 4 for a, 0 and 1
  // for b. The c axis is not periodic, so it has no path at all, and no label among the texts
  // either.
  EXPECT_EQ(countSubpaths(e, "percolates a"), 5u);
  EXPECT_EQ(countSubpaths(e, "percolates b"), 2u);
  EXPECT_EQ(pathOf(e, "percolates c"), nullptr);

  std::vector<std::string> texts;
  for (const SvgElement& el : e)
    if (el.tag == "text") texts.push_back(el.text);
  // Tick labels are round numbers inside the range, so 30 is expected although the last frame is
  // 32.
  for (const char* expected :
       {"run & <one>", "Frame", "Fraction", "0.0", "0.6", "1.0", "10", "30", "Intact fraction",
        "sp2 fraction", "Largest domain's share of rings", "a", "b"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "c"), texts.end());
}

TEST(CourseChart, EdgeCasesStillMakeAChart) {
  struct Case {
    const char* name;
    std::vector<CoursePoint> points;
    const char* message;  // expected text, or nullptr
  };
  CoursePoint single;
  single.frame = 3;
  single.intactFraction = 0.4;
  CoursePoint outOfRange;
  outOfRange.frame = 4;
  // NaN has no place on the axis and 1.5 lies above its top, yet both points must still get a
  // vertex.
  outOfRange.intactFraction = NAN;
  outOfRange.sp2Fraction = 1.5;
  CoursePoint late = single;
  // No frame number can lie beyond this one, so a tick loop that steps past the last frame would
  // overflow the integer.
  late.frame = std::numeric_limits<std::int64_t>::max();
  CoursePoint earlier = late;
  earlier.frame -= 1000;
  const Case cases[] = {
      {"no points", {}, "No frames to chart."},
      {"frame numbers at the end of the range", {earlier, late}, nullptr},
      {"one frame, no periodic axis", {single}, "No periodic axis: no percolation"},
      {"values out of range", {single, outOfRange}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SvgElement> e = parseSvg(core::courseChartSvg(c.points));
    if (c.message != nullptr) {
      bool found = false;
      for (const SvgElement& el : e) found = found || el.text == c.message;
      EXPECT_TRUE(found);
    }
    for (const SvgElement& el : e)
      if (el.tag == "path" && hasClasses(el, "series")) {
        // One vertex per point must remain even for unusable values: dropping one would shorten
        // the line, and printing it directly would put "nan" into the path data.
        EXPECT_EQ(subpathPoints(el.d).at(0).size(), c.points.size());
        EXPECT_EQ(el.d.find("nan"), std::string::npos);
      }
  }
}

// The x axis is the time when every frame has one, else the timestep when every frame has one,
// else the frame: points lie at their value along it, and the ticks and the label say which.
TEST(CourseChart, XAxisIsTheTimeOrTimestepWhereTheFileGivesThem) {
  // When allOfThem is false, the point at index 2 lacks its time and timestep, which is enough to
  // rule out either as the axis for the whole chart.
  const auto course = [](bool times, bool timesteps, bool allOfThem) {
    std::vector<CoursePoint> points(4);
    const double time[4] = {0.0, 0.25, 0.5, 1.5};  // unevenly apart, unlike the frames
    for (std::size_t i = 0; i < 4; ++i) {
      points[i].frame = static_cast<std::int64_t>(i);
      points[i].intactFraction = 0.5;
      points[i].periodic = {true, false, false};
      points[i].percolates = {true, false, false};
      if (times && (allOfThem || i != 2)) points[i].time = time[i];
      // The timesteps keep the uneven spacing of the times: 0, 0.25, 0.5 and 1.5 become 1000,
      // 2000, 3000 and 7000.
      if (timesteps && (allOfThem || i != 2)) points[i].timestep = 1000 + static_cast<std::int64_t>(time[i] * 4000);
    }
    return points;
  };
  struct Case {
    const char* name;
    std::vector<CoursePoint> points;
    const char* label;
    std::vector<double> expectedX;  // the points' values along the axis
    std::vector<std::string> ticks;
  };
  // The first case has both quantities and expects the time, which fixes the order of preference.
  const Case cases[] = {
      {"times and timesteps", course(true, true, true), "Time", {0, 0.25, 0.5, 1.5}, {"0.0", "0.5", "1.5"}},
      {"timesteps", course(false, true, true), "Timestep", {1000, 2000, 3000, 7000}, {"1000", "7000"}},
      {"a frame without a time", course(true, true, false), "Frame", {0, 1, 2, 3}, {"0", "1", "3"}},
      {"neither", course(false, false, true), "Frame", {0, 1, 2, 3}, {"0", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SvgElement> e = parseSvg(core::courseChartSvg(c.points));
    std::vector<std::string> texts;
    for (const SvgElement& el : e)
      if (el.tag == "text") texts.push_back(el.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.label), texts.end());
    for (const std::string& tick : c.ticks) EXPECT_NE(std::find(texts.begin(), texts.end(), tick), texts.end()) << tick;
    const SvgElement* line = pathOf(e, "series intact-fraction");
    ASSERT_NE(line, nullptr);
    const auto vertices = subpathPoints(line->d).at(0);
    ASSERT_EQ(vertices.size(), 4u);
    // Equal steps along the axis are equal steps on the page.
    const double perUnit = (vertices[3].first - vertices[0].first) / (c.expectedX[3] - c.expectedX[0]);
    // The outer points define the scale, so only the inner two are compared. By time, the second
    // point lies 0.25 / 1.5 = 1/6 of the way along; placed by frame it would be at 1/3.
    for (std::size_t i = 1; i < 3; ++i)
      EXPECT_NEAR(vertices[i].first - vertices[0].first, (c.expectedX[i] - c.expectedX[0]) * perUnit, 0.2) << i;
    // The percolation marks stand at the points.
    const auto marks = subpathPoints(pathOf(e, "percolates a")->d);
    ASSERT_EQ(marks.size(), 4u);
    // Each mark is a stroke with two ends, so its middle is compared with the x of the vertex.
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR((marks[i][0].first + marks[i][1].first) / 2.0, vertices[i].first, 0.2) << i;
  }
}

// Lines that lie on one another (here all three at 1) stay told apart by their dashes, in the plot
// and in the legend.
TEST(CourseChart, OverlappingLinesDifferInDashes) {
  std::vector<CoursePoint> points(3);
  for (std::size_t i = 0; i < 3; ++i) {
    points[i].frame = static_cast<std::int64_t>(i);
    points[i].intactFraction = points[i].sp2Fraction = points[i].largestDomainShare = 1.0;
  }
  const std::string svg = core::courseChartSvg(points);
  std::vector<std::string> dashes;
  for (const char* name : {"intact-fraction", "sp2-fraction", "largest-domain-share"}) {
    const std::size_t at = svg.find(std::string("class=\"series ") + name + '"');
    ASSERT_NE(at, std::string::npos) << name;
    // The element is cut from its class attribute to its closing "/>", so a dash pattern is found
    // only if it stands after the class.
    const std::string element = svg.substr(at, svg.find("/>", at) - at);
    const std::size_t dash = element.find("stroke-dasharray=\"");
    // The opening text stroke-dasharray=" is 18 characters long, so the search for the closing
    // quote starts at the value. A line without the attribute counts as solid, which only one of
    // the three may be.
    dashes.push_back(dash == std::string::npos ? "solid" : element.substr(dash, element.find('"', dash + 18) - dash));
    // The legend's line must carry the same pattern directly after its width, or end there if the
    // series is solid.
    EXPECT_NE(svg.find(" stroke-width=\"2.5\"" + (dash == std::string::npos ? std::string("/>")
                                                                             : " " + dashes.back())),
              std::string::npos)
        << "legend line of " << name;
  }
  EXPECT_EQ(std::set<std::string>(dashes.begin(), dashes.end()).size(), 3u);
}

// Mimics a locale that writes 1000 as 1.000 and a half as 0,5; "\3" asks for groups of three
// digits.
struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(CourseChart, NumbersIgnoreTheLocale) {
  std::vector<CoursePoint> points(3);
  for (std::size_t i = 0; i < 3; ++i)
    points[i].frame = 1000 * static_cast<std::int64_t>(i), points[i].intactFraction = 0.333;
  std::ostringstream out;
  // The locale takes ownership of the facet and deletes it, so there is no matching delete here.
  out.imbue(std::locale(std::locale::classic(), new CommaDecimals));
  core::writeCourseChartSvg(out, points);
  // Writing into a stream with the foreign locale must give the same bytes as the string version.
  // The two checks below make the point with a tick label: 1000 without a separator.
  EXPECT_EQ(out.str(), core::courseChartSvg(points));
  EXPECT_EQ(out.str().find("1.000<"), std::string::npos);
  EXPECT_NE(out.str().find(">1000<"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::test
