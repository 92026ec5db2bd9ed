/*
 * Renders the course chart, the distribution chart and the ring network picture to SVG and checks
 * what ends up drawn. Each test builds a small input, passes the resulting text through parseSvg
 * and searches the element list by tag and class, mostly with pathOf and textsOf. Both course
 * chart tests start from the same four synthetic frames, while the other two derive their input
 * from graphene sheets. No state is shared between tests, so their order does not matter.
 */
#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/analysis/ring_defects.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/picture/course_chart.hpp"
#include "tarvelo/picture/distribution_chart.hpp"
#include "tarvelo/picture/ring_network_picture.hpp"

#include "analysis/fixtures.hpp"
#include "picture/svg_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvelo::test {
namespace {

using core::CoursePoint;

// Returns the first match in element order, or null when there is none. The pointer refers into
// the given vector, which must outlive it.
const SvgElement* pathOf(const std::vector<SvgElement>& elements, const std::string& classes) {
  for (const SvgElement& e : elements)
    if (e.tag == "path" && hasClasses(e, classes)) return &e;
  return nullptr;
}

std::vector<std::string> textsOf(const std::vector<SvgElement>& elements, const std::string& cls) {
  std::vector<std::string> out;
  for (const SvgElement& e : elements)
    if (e.tag == "text" && hasClasses(e, cls)) out.push_back(e.text);
  return out;
}

// Entry k of ringSizeCounts stands for size k + 3. Over frames 0 to 3 the pentagons run 0, 1, 2,
// 3, the heptagons 2, 2, 2, 0, and the hexagons stay at 40.
std::vector<CoursePoint> pointsWithRings() {
  std::vector<CoursePoint> points;
  for (int i = 0; i < 4; ++i) {
    CoursePoint p;
    p.frame = i;
    p.intactFraction = 0.5;
    // Sizes 3..8: pentagons and heptagons in some frames, no octagons at all.
    p.ringSizeCounts = {0, 0, i, 40, i == 3 ? 0 : 2, 0};
    // Integer division gives 0, 0, 1, 1, so the first defect kind occurs in only two frames, which
    // is enough for it to get a line.
    p.defectCounts = {i / 2, 0, 0, 0};
    points.push_back(p);
  }
  return points;
}

TEST(CourseChart, RingStatisticsGetAnAxisOfTheirOwnWithTheSizesAndDefectsThatOccur) {
  const std::vector<CoursePoint> points = pointsWithRings();
  const std::vector<SvgElement> e = parseSvg(core::courseChartSvg(points));
  // The six-rings, the sizes no frame has and the defects no frame has are left out.
  EXPECT_NE(pathOf(e, "series rings-5"), nullptr);
  EXPECT_NE(pathOf(e, "series rings-7"), nullptr);
  EXPECT_NE(pathOf(e, "series stone-wales"), nullptr);
  for (const char* absent : {"series rings-6", "series rings-8", "series rings-3", "series divacancy-585"})
    EXPECT_EQ(pathOf(e, absent), nullptr) << absent;
  // One point per frame, at the counts: the heptagon line falls to the axis at the last frame.
  const auto heptagons = subpathPoints(pathOf(e, "series rings-7")->d);
  // A single subpath means the line is not broken at the frame whose count is zero.
  ASSERT_EQ(heptagons.size(), 1u);
  ASSERT_EQ(heptagons[0].size(), 4u);
  EXPECT_EQ(heptagons[0][0].second, heptagons[0][1].second);
  // SVG's y grows downward, so the count of 0 in frame 3 has a larger y than the count of 2 in
  // frame 0.
  EXPECT_GT(heptagons[0][3].second, heptagons[0][0].second);
  const auto pentagons = subpathPoints(pathOf(e, "series rings-5")->d);
  EXPECT_EQ(pentagons[0][0].second, heptagons[0][3].second);  // no pentagon in frame 0 either
  // Legend lines name what is drawn.
  std::vector<std::string> words;
  for (const SvgElement& x : e)
    if (x.tag == "text") words.push_back(x.text);
  for (const char* word : {"5-rings", "7-rings", "Stone-Wales defect", "Rings and defects"})
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
}

TEST(CourseChart, WithoutRingStatisticsTheChartIsAsBefore) {
  std::vector<CoursePoint> points = pointsWithRings();
  // Empty vectors mean no statistics were taken, unlike the vectors of zeros further down, which
  // still bring up the axis.
  for (CoursePoint& p : points) p.ringSizeCounts.clear(), p.defectCounts.clear();
  const std::string svg = core::courseChartSvg(points);
  EXPECT_EQ(svg.find("ring-axis"), std::string::npos);
  // Hexagons only: the axis is there, and says that nothing else is.
  for (CoursePoint& p : points) p.ringSizeCounts = {0, 0, 0, 40}, p.defectCounts = {0, 0, 0, 0};
  const std::vector<SvgElement> e = parseSvg(core::courseChartSvg(points));
  EXPECT_EQ(textsOf(e, "message"), (std::vector<std::string>{"Only six-membered rings and no defects."}));
}

TEST(DistributionChart, APanelPerQuantityABarPerFilledBin) {
  core::BondDistributions d = core::bondDistributions(rectangularGraphene(3, 2, {true, true, false}));
  const std::vector<SvgElement> e = parseSvg(core::bondDistributionsSvg(d, {"sheet.xyz"}));
  for (const char* panel : {"bond-length", "bond-angle", "coordination"}) {
    bool found = false;
    for (const SvgElement& x : e) found = found || (x.tag == "g" && hasClasses(x, std::string("panel ") + panel));
    EXPECT_TRUE(found) << panel;
  }
  // One length, one angle, one coordination: a bar each.
  EXPECT_EQ(countSubpaths(e, "bars"), 3u);
  // With no data each of the three panels carries a message in place of bars.
  core::BondDistributions empty = core::emptyBondDistributions();
  EXPECT_EQ(textsOf(parseSvg(core::bondDistributionsSvg(empty)), "message").size(), 3u);
}

TEST(RingNetworkPicture, DefectsAreLabelledAtTheirRingsAndNamedInTheLegend) {
  core::Structure s = rectangularGraphene(6, 4, {true, true, false});
  const core::RingPercolationAnalysis analysis = core::analyzeRingPercolationWithAtoms(s);
  core::RingNetworkPictureOptions options;
  const auto& ring = analysis.report.rings[3].atoms;
  // The same label is added twice on one ring: both are drawn, but they share one legend entry,
  // giving three "SW" texts and a legend count of 2.
  options.labels.push_back({"SW", "Stone-Wales defect", {ring.begin(), ring.end()}});
  options.labels.push_back({"SW", "Stone-Wales defect", {ring.begin(), ring.end()}});
  const std::vector<SvgElement> e = parseSvg(core::ringNetworkSvg(s, analysis.report, analysis.atoms, options));
  EXPECT_EQ(textsOf(e, "defect-label"), (std::vector<std::string>{"SW", "SW", "SW"}));  // the legend's too
  EXPECT_EQ(textOf(e, "labels-SW"), "2");
  // Atom index 1000 lies beyond this small sheet, so the picture must throw.
  options.labels[0].ring = {0, 1, 1000};
  EXPECT_THROW(core::ringNetworkSvg(s, analysis.report, analysis.atoms, options), std::runtime_error);
}

}  // namespace
}  // namespace tarvelo::test
