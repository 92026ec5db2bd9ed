#include "tarvelo/picture/ring_network_picture.hpp"

#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/picture/detail/svg_text.hpp"

#include "analysis/fixtures.hpp"
#include "picture/svg_summary.hpp"
#include "run_command.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <locale>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tarvelo::test {
namespace {

using core::RingPercolationReport;
using core::Structure;
using core::Vec3;

struct Picture {
  RingPercolationReport report;
  std::string svg;
  std::vector<SvgElement> elements;
};

Picture draw(const Structure& s, const core::RingNetworkPictureOptions& options = {}) {
  Picture p;
  p.report = core::analyzeRingPercolation(s);
  p.svg = core::ringNetworkSvg(s, p.report, core::ringPercolationAtoms(s, p.report), options);
  p.elements = parseSvg(p.svg);
  return p;
}

Structure biphenyl() {
  Structure s;
  for (const Vec3 centre : {Vec3{}, Vec3{2 * bondLength + 1.48, 0, 0}})
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3.0;
      s.addAtom({6, centre + Vec3{bondLength * std::cos(a), bondLength * std::sin(a), 0}});
    }
  return s;
}

/// Hydroxyls along the row y = 0 leave a strip of intact rings spanning the cell along a.
Structure strip() {
  Structure s = rectangularGraphene(3, 3, {true, true, false});
  for (int i = 0; i < 3; ++i) addHydroxyl(s, i * 12);
  return s;
}

Structure sheetWithGroups() {
  Structure s = rectangularGraphene(4, 4, {true, true, false});
  addEpoxide(s, 0, 1);
  addHydroxyl(s, 20);
  addCarbonyl(s, 30, -1.0);
  addCarboxyl(s, 57);
  return s;
}

/// Whether some text element reads exactly so.
bool hasText(const std::vector<SvgElement>& elements, const std::string& text) {
  return std::any_of(elements.begin(), elements.end(),
                     [&](const SvgElement& e) { return e.tag == "text" && e.text == text; });
}

void expectLegendMatchesReport(const Picture& p) {
  const RingPercolationReport& r = p.report;
  // The legend shows a mark of each kind the drawing holds, and no other; grey rings only when drawn.
  for (const char* kind : {"epoxide", "hydroxyl", "carboxyl", "carbonyl"})
    EXPECT_EQ(countMarks(p.elements, std::string("legend-marks ") + kind),
              countMarks(p.elements, std::string("marks ") + kind) > 0 ? 1u : 0u)
        << kind;
  EXPECT_EQ(hasText(p.elements, "Rings with a group carbon"),
            countSubpaths(p.elements, "rings not-intact") > 0);
  EXPECT_EQ(textOf(p.elements, "rings"), std::to_string(r.rings.size()));
  EXPECT_NEAR(std::stod(textOf(p.elements, "intact-fraction")), r.intactFraction, 5.0001e-4);
  EXPECT_NEAR(std::stod(textOf(p.elements, "sp2-fraction")), r.sp2Fraction, 5.0001e-4);
  EXPECT_EQ(textOf(p.elements, "domains"), std::to_string(r.domains.size()));
  EXPECT_EQ(textOf(p.elements, "largest-domain"),
            r.largestDomain < 0
                ? "none"
                : std::to_string(r.domains[static_cast<std::size_t>(r.largestDomain)].rings.size()));
  const char* axes[3] = {"a", "b", "c"};
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(textOf(p.elements, std::string("percolation-") + axes[k]), !r.periodic[k]    ? "n/a"
                                                                         : r.percolates[k] ? "yes"
                                                                                           : "no")
        << axes[k];
}

// Ring shapes of each class, emphasised domains, group marks and the legend, on small frames.
TEST(RingNetworkPicture, ShapesMarksAndLegendFollowTheReport) {
  struct Case {
    const char* name;
    Structure frame;
    std::size_t emphasisedDomains;  // largest and percolating
  };
  const Case cases[] = {
      {"sheet with groups", sheetWithGroups(), 1},
      {"strip", strip(), 1},
      {"biphenyl: two domains of one ring", biphenyl(), 1},
      {"coronene", coronene(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = draw(c.frame);
    std::size_t intact = 0;
    for (const auto& ring : p.report.rings) intact += ring.intact ? 1 : 0;
    EXPECT_EQ(countSubpaths(p.elements, "rings intact"), intact);
    EXPECT_EQ(countSubpaths(p.elements, "rings not-intact"), p.report.rings.size() - intact);
    std::size_t emphasised = 0;
    for (const SvgElement& e : p.elements)
      if (e.tag == "path" && hasClasses(e, "rings emphasised")) {
        ++emphasised;
        const std::size_t d = std::stoul(e.domain);
        ASSERT_LT(d, p.report.domains.size());
        EXPECT_EQ(countSubpaths({e}, "rings"), p.report.domains[d].rings.size());
        EXPECT_EQ(hasClasses(e, "largest"), static_cast<std::int32_t>(d) == p.report.largestDomain);
      }
    EXPECT_EQ(emphasised, c.emphasisedDomains);
    expectLegendMatchesReport(p);

    const core::RingPercolationAtoms atoms = core::ringPercolationAtoms(c.frame, p.report);
    const char* kinds[4] = {"epoxide", "hydroxyl", "carboxyl", "carbonyl"};
    for (int k = 0; k < 4; ++k) {
      std::size_t marked = 0;
      for (std::size_t a = 0; a < c.frame.atoms.size(); ++a)
        marked += c.frame.atoms[a].atomicNumber == 6 && atoms.groupKind[a] == k ? 1 : 0;
      EXPECT_EQ(countMarks(p.elements, std::string("marks ") + kinds[k]), marked) << kinds[k];
    }
    EXPECT_EQ(countSubpaths(p.elements, "cell"), c.frame.cell.pbc[0] || c.frame.cell.pbc[1] ? 1u : 0u);
  }
}

TEST(RingNetworkPicture, SheetWithGroupsMarksEveryKind) {
  const Picture p = draw(sheetWithGroups());
  EXPECT_EQ(countMarks(p.elements, "marks epoxide"), 2u);
  EXPECT_EQ(countMarks(p.elements, "marks hydroxyl"), 1u);
  EXPECT_EQ(countMarks(p.elements, "marks carbonyl"), 1u);
  EXPECT_EQ(countMarks(p.elements, "marks carboxyl"), 2u);  // the sheet carbon and the group's own
}

TEST(RingNetworkPicture, ManyDomainsEmphasiseLargestAndPercolating) {
  // A periodic strip of four rings along a (percolating) and a larger coronene flake far from it
  // along b, plus two lone benzenes: four domains.
  Structure s = rectangularGraphene(4, 1, {true, false, false});
  s.cell.b = {0, 80, 0};
  for (const auto& atom : coronene().atoms) s.addAtom({6, atom.position + Vec3{0, 30, 0}});
  for (const double y : {50.0, 65.0})
    for (const auto& atom : benzene().atoms) s.addAtom({6, atom.position + Vec3{0, y, 0}});
  const Picture p = draw(s);
  ASSERT_EQ(p.report.domains.size(), 4u);
  std::vector<std::string> emphasised;
  for (const SvgElement& e : p.elements)
    if (e.tag == "path" && hasClasses(e, "rings emphasised")) emphasised.push_back(e.cls);
  // The largest domain is drawn last, over every other.
  EXPECT_EQ(emphasised, (std::vector<std::string>{"rings intact emphasised percolating",
                                                  "rings intact emphasised largest"}));
  EXPECT_EQ(countSubpaths(p.elements, "rings intact"), 4u + 7u + 2u);
  expectLegendMatchesReport(p);
}

/// The elements of each drawing panel (a nested svg of class "drawing"), up to the legend.
std::vector<std::vector<SvgElement>> panelsOf(const std::vector<SvgElement>& elements) {
  std::vector<std::vector<SvgElement>> panels;
  for (const SvgElement& e : elements) {
    if (e.tag == "g" && e.cls == "legend") break;
    if (e.tag == "svg" && e.cls == "drawing") panels.emplace_back();
    else if (!panels.empty()) panels.back().push_back(e);
  }
  return panels;
}

/// Two graphene layers 3.4 Å apart in one periodic cell; the upper one's hydroxyls leave it a
/// strip along a, which percolates but is smaller than the intact lower layer.
/// Graphene layers of a periodic cell 20 \xc3\x85 high along c, each at a height (\xc3\x85), the first
/// one rough and wrapped across the cell's face as MD leaves it.
Structure layers(int repeatsA, int repeatsB, const std::vector<double>& heights) {
  const Structure layer = rectangularGraphene(repeatsA, repeatsB, {true, true, true});
  Structure s = layer;
  s.atoms.clear();
  for (const double h : heights)
    for (std::size_t k = 0; k < layer.atoms.size(); ++k) {
      Vec3 r = layer.atoms[k].position + Vec3{0, 0, h + (h == heights[0] ? (k % 2 ? 0.2 : -0.2) : 0.0)};
      if (r.z < 0) r.z += 20.0;
      s.addAtom({6, r});
    }
  return s;
}

/// Rectangular graphene rolled around c into a tube periodic along c, in a box 16 \xc3\x85 wider than
/// it, moved by half the box along a and b and wrapped into it, as MD leaves it.
Structure wrappedTube(int around, int along) {
  const Structure sheet = rectangularGraphene(around, along, {true, true, true});
  const double radius = sheet.cell.a.x / (2.0 * M_PI);
  const double box = 2.0 * radius + 16.0;
  Structure s;
  s.cell = {{box, 0, 0}, {0, box, 0}, {0, 0, sheet.cell.b.y}, {true, true, true}};
  for (const auto& atom : sheet.atoms) {
    const double angle = atom.position.x / radius;
    Vec3 r{box + radius * std::cos(angle), box + radius * std::sin(angle), atom.position.y + 0.3};
    r.x -= box * std::floor(r.x / box), r.y -= box * std::floor(r.y / box);
    r.z -= s.cell.c.z * std::floor(r.z / s.cell.c.z);
    s.addAtom({6, r});
  }
  return s;
}

Structure bilayer() {
  Structure s = rectangularGraphene(4, 4, {true, true, true});
  const Structure upper = rectangularGraphene(4, 4, {true, true, true});
  const std::size_t lowerAtoms = s.atoms.size();
  for (const auto& atom : upper.atoms) s.addAtom({6, atom.position + Vec3{0, 0, 3.4}});
  for (int i = 0; i < 4; ++i) addHydroxyl(s, static_cast<int>(lowerAtoms) + i * 16);
  return s;
}

// Sheets stacked along the view are drawn one panel each, so that neither hides the other; the
// largest domain is drawn over any other. A rough sheet, holes in a sheet and flakes side by side
// stay one panel.
TEST(RingNetworkPicture, StackedSheetsAreDrawnOnePanelEach) {
  Structure flakes = coronene();
  for (const auto& atom : coronene().atoms) flakes.addAtom({6, atom.position + Vec3{0, 0, 3.4}});
  Structure sideBySide = coronene();
  for (const auto& atom : coronene().atoms) sideBySide.addAtom({6, atom.position + Vec3{20, 0, 3.4}});
  Structure rough = rectangularGraphene(6, 4, {true, true, false});
  for (std::size_t k = 0; k < rough.atoms.size(); ++k) rough.atoms[k].position.z = 0.4 * std::sin(0.7 * k);
  Structure holey = rectangularGraphene(8, 4, {true, true, false});
  // A row of carbons taken out along b leaves two networks side by side in one plane.
  Structure split = holey;
  split.atoms.clear();
  for (const auto& atom : holey.atoms)
    if (std::abs(atom.position.x - 4 * std::sqrt(3.0) * bondLength) > 0.1) split.addAtom(atom);
  split.cell.pbc = {false, true, false};
  const std::string along = " \xc3\x85 along cell axis c";
  struct Case {
    const char* name;
    Structure frame;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {"periodic bilayer",
       bilayer(),
       {"Sheet 1 of 2, 0.0 \xc3\x85 along cell axis c", "Sheet 2 of 2, 3.4 \xc3\x85 along cell axis c"}},
      {"coronene over coronene",
       flakes,
       {"Sheet 1 of 2, 0.0 \xc3\x85 along the normal", "Sheet 2 of 2, 3.4 \xc3\x85 along the normal"}},
      {"bilayer, the lower sheet split by the cell's face along its normal",
       layers(4, 4, {0.0, 3.4}),
       {"Sheet 1 of 2, 0.0" + along, "Sheet 2 of 2, 3.4" + along}},
      {"bilayer 10 \xc3\x85 apart in a cell narrower than that",
       layers(4, 2, {0.0, 10.0}),
       {"Sheet 1 of 2, 0.0" + along, "Sheet 2 of 2, 10.0" + along}},
      {"trilayer",
       layers(4, 4, {2.0, 5.4, 8.8}),
       {"Sheet 1 of 3, 2.0" + along, "Sheet 2 of 3, 5.4" + along, "Sheet 3 of 3, 8.8" + along}},
      {"graphite, four layers filling the cell",
       layers(4, 4, {0.0, 5.0, 10.0, 15.0}),
       {"Sheet 1 of 4, 0.0" + along, "Sheet 2 of 4, 5.0" + along, "Sheet 3 of 4, 10.0" + along,
        "Sheet 4 of 4, 15.0" + along}},
      {"flakes side by side", sideBySide, {}},
      {"rough sheet", rough, {}},
      {"networks side by side in a plane", split, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = draw(c.frame);
    const auto panels = panelsOf(p.elements);
    std::vector<std::string> captions;
    for (const SvgElement& e : p.elements)
      if (e.cls == "sheet-caption") captions.push_back(e.text);
    EXPECT_EQ(captions, c.captions);
    ASSERT_EQ(panels.size(), std::max<std::size_t>(1, c.captions.size()));
    // Every ring is drawn once, in the panel of its sheet: its corners' height is the panel's.
    std::size_t intact = 0;
    for (const auto& ring : p.report.rings) intact += ring.intact ? 1 : 0;
    EXPECT_EQ(countSubpaths(p.elements, "rings intact"), intact);
    EXPECT_EQ(countSubpaths(p.elements, "rings not-intact"), p.report.rings.size() - intact);
    expectLegendMatchesReport(p);
    if (panels.size() < 2) continue;
    // Each panel holds the rings of its sheet: those whose first atom lies at the caption's height.
    for (std::size_t panel = 0; panel < panels.size(); ++panel) {
      const double height = std::stod(c.captions[panel].substr(c.captions[panel].find(", ") + 2));
      std::size_t rings = 0;
      for (const auto& ring : p.report.rings) {
        const double z = c.frame.atoms[static_cast<std::size_t>(ring.atoms[0])].position.z;
        rings += std::abs(std::remainder(z - height, 20.0)) < 1.0 ? 1 : 0;
      }
      EXPECT_EQ(countSubpaths(panels[panel], "rings"), rings) << panel;
    }
    EXPECT_EQ(countMarks(panels.back(), "marks"), countMarks(p.elements, "marks"));
  }
  // In the bilayer the intact lower layer is the largest domain, the upper strip percolates too:
  // both emphasised, each in its own panel, the largest drawn last.
  const Picture p = draw(bilayer());
  std::vector<std::string> emphasised;
  for (const SvgElement& e : p.elements)
    if (e.tag == "path" && hasClasses(e, "rings emphasised")) emphasised.push_back(e.cls);
  EXPECT_EQ(emphasised, (std::vector<std::string>{"rings intact emphasised largest percolating",
                                                  "rings intact emphasised percolating"}));
  EXPECT_NE(p.svg.find("Seen along cell axis c, 2 sheets apart"), std::string::npos);
}

double edgeLength(const std::pair<double, double>& p, const std::pair<double, double>& q) {
  return std::hypot(p.first - q.first, p.second - q.second);
}

/// Every ring shape is a hexagon with sides of one bond (drawing units are 0.1 Å, rounded).
void expectBondLengthHexagons(const std::vector<SvgElement>& elements) {
  std::size_t rings = 0;
  for (const SvgElement& e : elements) {
    if (e.tag != "path" || !hasClasses(e, "rings")) continue;
    for (const auto& ring : subpathPoints(e.d)) {
      ++rings;
      ASSERT_EQ(ring.size(), 6u);
      for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(edgeLength(ring[k], ring[(k + 1) % 6]), bondLength * 10.0, 1.5);
    }
  }
  EXPECT_GT(rings, 0u);
}

std::vector<std::pair<double, double>> cellOutline(const std::vector<SvgElement>& elements) {
  for (const SvgElement& e : elements)
    if (e.tag == "path" && hasClasses(e, "cell")) return subpathPoints(e.d).at(0);
  return {};
}

// A strip periodic along a only: its one domain spans the cell, and its hexagons stay whole
// though the strip crosses the cell's edge.
TEST(RingNetworkPicture, PeriodicStripIsDrawnWholeAcrossTheCell) {
  Structure s = rectangularGraphene(4, 1, {true, false, false});
  s.cell.b = {0, 30, 0};
  // Moving the strip by half a row along a puts rings across the cell's edge.
  for (auto& atom : s.atoms) atom.position += Vec3{0.5 * std::sqrt(3.0) * bondLength * 0.5, 0, 0};
  const Picture p = draw(s);
  ASSERT_EQ(p.report.domains.size(), 1u);
  ASSERT_EQ(p.report.percolates, (std::array<bool, 3>{true, false, false}));
  expectBondLengthHexagons(p.elements);
  const double cellLength = s.cell.a.x * 10.0;
  const auto outline = cellOutline(p.elements);
  ASSERT_EQ(outline.size(), 4u);
  EXPECT_NEAR(edgeLength(outline[0], outline[1]), cellLength, 1.0);
  EXPECT_NEAR(edgeLength(outline[1], outline[2]), 300.0, 1.0);
  // Ring centres spread over one cell length along a, each inside the cell's span.
  double low = 1e9, high = -1e9;
  for (const SvgElement& e : p.elements)
    if (e.tag == "path" && hasClasses(e, "rings"))
      for (const auto& ring : subpathPoints(e.d)) {
        double cx = 0;
        for (const auto& point : ring) cx += point.first / 6.0;
        low = std::min(low, cx), high = std::max(high, cx);
      }
  EXPECT_GE(low, outline[0].first - 0.5);
  EXPECT_LE(high, outline[0].first + cellLength + 0.5);
  EXPECT_GT(high - low, 0.6 * cellLength);
}

// The view is along the axis with the least extent of the carbons, wherever it is and even when
// the sheet, rippled, wraps across the cell's face along an oblique periodic axis.
TEST(RingNetworkPicture, PeriodicSheetIsSeenAlongItsNormalAxis) {
  // Sheet in the xz plane: cell a along x, b along y (the normal), c along z.
  Structure upright = rectangularGraphene(3, 2, {true, true, false});
  for (auto& atom : upright.atoms) atom.position = {atom.position.x, 0.0, atom.position.y};
  upright.cell = {{upright.cell.a.x, 0, 0}, {0, 20, 0}, {0, 0, upright.cell.b.y}, {true, true, true}};

  Structure rippled = rectangularGraphene(3, 2, {true, true, true});
  rippled.cell.c = {4.0, 0, 20};
  for (std::size_t k = 0; k < rippled.atoms.size(); ++k) {
    Vec3& p = rippled.atoms[k].position;
    p.z = k % 2 ? 0.1 : -0.1;
    if (p.z < 0) p += rippled.cell.c;  // wrapped into the cell
  }
  const std::pair<const char*, Structure> cases[] = {{"upright", upright}, {"rippled", rippled}};
  const char* axis[] = {"Seen along cell axis b", "Seen along cell axis c"};
  for (std::size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(cases[c].first);
    const Picture p = draw(cases[c].second);
    ASSERT_EQ(p.report.rings.size(), 12u);
    expectBondLengthHexagons(p.elements);
    bool found = false;
    for (const SvgElement& e : p.elements) found = found || (e.tag == "text" && e.text == axis[c]);
    EXPECT_TRUE(found);
  }
}

// A flake is seen along its direction of least spread: a flake in the xy plane keeps x to the right
// and y up, and a tilted one still shows regular hexagons.
TEST(RingNetworkPicture, FlakeIsSeenAlongItsLeastSpread) {
  const Structure flat = coronene();
  const Picture p = draw(flat);
  EXPECT_EQ(countSubpaths(p.elements, "cell"), 0u);
  for (const SvgElement& e : p.elements)
    if (e.tag == "path" && hasClasses(e, "rings"))
      for (const auto& ring : subpathPoints(e.d))
        for (const auto& point : ring) {
          // Some atom of the flake sits at (x, -y) in tenths of an ångström.
          bool matched = false;
          for (const auto& atom : flat.atoms)
            matched = matched || (std::abs(atom.position.x * 10 - point.first) <= 0.5 &&
                                  std::abs(-atom.position.y * 10 - point.second) <= 0.5);
          EXPECT_TRUE(matched) << point.first << " " << point.second;
        }

  Structure tilted = coronene();
  const double t = 0.7, u = 0.4;
  for (auto& atom : tilted.atoms) {
    const Vec3 q = atom.position;
    const Vec3 r{q.x, q.y * std::cos(t) - q.z * std::sin(t), q.y * std::sin(t) + q.z * std::cos(t)};
    atom.position = {r.x * std::cos(u) + r.z * std::sin(u), r.y, -r.x * std::sin(u) + r.z * std::cos(u)};
    atom.position += Vec3{5, -3, 12};
  }
  expectBondLengthHexagons(draw(tilted).elements);
}

// Rings of other sizes are outlined in a colour of their size over the hexagons, whole across the
// cell's edge, and counted in the legend.
TEST(RingNetworkPicture, RingsOfOtherSizesAreOutlinedAndCounted) {
  for (const double offset : {0.0, 0.5}) {
    SCOPED_TRACE(offset);
    // A Stone-Wales defect: the bond between atoms 17 and 18 turned by 90 degrees; moved by half
    // a cell, the defect lies across the cell's edge.
    Structure s = rectangularGraphene(4, 3, {true, true, false});
    const Vec3 middle = 0.5 * (s.atoms[17].position + s.atoms[18].position);
    s.atoms[17].position = middle + Vec3{bondLength / 2, 0, 0};
    s.atoms[18].position = middle - Vec3{bondLength / 2, 0, 0};
    for (auto& atom : s.atoms) {
      atom.position.x = std::fmod(atom.position.x + offset * s.cell.a.x, s.cell.a.x);
      atom.position.y = std::fmod(atom.position.y + offset * s.cell.b.y, s.cell.b.y);
    }
    const core::RingStatistics rings = core::findShortestPathRings(s, 8);
    core::RingNetworkPictureOptions options;
    for (std::size_t r = 0; r < rings.ringCount(); ++r)
      if (rings.ringSize(r) != 6) options.otherRings.emplace_back(rings.ring(r).begin(), rings.ring(r).end());
    ASSERT_EQ(options.otherRings.size(), 4u);
    const Picture p = draw(s, options);
    std::map<std::size_t, int> outlined;
    for (const SvgElement& e : p.elements)
      if (e.tag == "path" && hasClasses(e, "other-size"))
        for (const auto& ring : subpathPoints(e.d)) {
          ++outlined[ring.size()];
          for (std::size_t k = 0; k < ring.size(); ++k)
            EXPECT_NEAR(edgeLength(ring[k], ring[(k + 1) % ring.size()]), 15.0, 1.2);  // 1.42 to 1.51 Å
        }
    EXPECT_EQ(outlined, (std::map<std::size_t, int>{{5, 2}, {7, 2}}));
    std::map<std::string, std::string> legend;
    for (const SvgElement& e : p.elements)
      if (e.tag == "tspan" && e.id.rfind("rings-", 0) == 0) legend[e.id] = e.text;
    EXPECT_EQ(legend, (std::map<std::string, std::string>{{"rings-5", "2"}, {"rings-7", "2"}}));
  }
  // Without other rings the picture is the one it always was.
  const Structure sheet = rectangularGraphene(4, 3, {true, true, false});
  EXPECT_EQ(draw(sheet).svg.find("other-size"), std::string::npos);
}

TEST(RingNetworkPicture, FramesWithoutCarbonOrRingsSaySo) {
  const std::pair<Structure, const char*> cases[] = {
      {Structure{}, "No carbon in this frame."},
      {atomsOf({{8, {0, 0, 0}}, {1, {0.96, 0, 0}}}), "No carbon in this frame."},
      {atomsOf({{6, {0, 0, 0}}, {6, {1.42, 0, 0}}, {6, {2.2, 1.2, 0}}}),
       "No six-membered carbon rings in this frame."},
  };
  for (const auto& [frame, message] : cases) {
    SCOPED_TRACE(message);
    const Picture p = draw(frame);
    std::string shown;
    for (const SvgElement& e : p.elements)
      if (e.tag == "text" && e.cls == "message") shown = e.text;
    EXPECT_EQ(shown, message);
    EXPECT_EQ(countSubpaths(p.elements, "rings"), 0u);
    expectLegendMatchesReport(p);
  }
  // A periodic frame without carbon still shows its cell.
  Structure water = atomsOf({{8, {1, 1, 1}}, {1, {1.96, 1, 1}}});
  water.cell = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {true, true, true}};
  EXPECT_EQ(countSubpaths(draw(water).elements, "cell"), 1u);
}

// An atom far from the rest squeezes the drawing but never breaks the file.
TEST(RingNetworkPicture, FarAtomKeepsTheFileWellFormed) {
  for (const double distance : {1e6, 1e11}) {
    Structure s = coronene();
    s.addAtom({6, {distance, -distance, 0}});
    const Picture p = draw(s);
    EXPECT_EQ(countSubpaths(p.elements, "rings intact"), 7u);
  }
}

/// The legend's title lines: its bold texts before the report's numbers.
std::vector<const SvgElement*> titleLines(const Picture& p) {
  std::vector<const SvgElement*> lines;
  bool inLegend = false;
  for (const SvgElement& e : p.elements) {
    if (e.tag == "g" && e.cls == "legend") inLegend = true;
    if (!inLegend || e.tag != "text") continue;
    if (e.text.rfind("Rings: ", 0) == 0) break;
    lines.push_back(&e);
  }
  return lines;
}

// A title of any length is shown whole: in lines that fit the legend, broken where a file name
// breaks naturally and never inside "frame N", a line of wide glyphs squeezed into the room.
TEST(RingNetworkPicture, LongTitlesAreWrappedWhole) {
  const struct {
    std::string title;
    std::vector<std::string> lines;
  } cases[] = {
      {"graphene-oxide-sheet.extxyz, frame 2", {"graphene-oxide-sheet.extxyz,", "frame 2"}},
      {"graphene-oxide-sheet-with-a-much-longer-run-name_0042.extxyz, frame 12",
       {"graphene-oxide-sheet-with-a-", "much-longer-run-name_0042.", "extxyz, frame 12"}},
      {"run\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9x, frame 1",
       {"run\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
        "\xc3\xa9x, frame 1"}},
      {"short.xyz, frame 0", {"short.xyz, frame 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const Picture p = draw(strip(), {c.title, 800.0});
    std::vector<std::string> shown;
    for (const SvgElement* line : titleLines(p)) shown.push_back(line->text);
    EXPECT_EQ(shown, c.lines);
  }
  // Wide capitals: squeezed into the legend's room instead of running out of the picture.
  const Picture wide = draw(strip(), {std::string(28, 'W') + ", frame 3", 800.0});
  EXPECT_NE(wide.svg.find(">" + std::string(28, 'W') + "</text>"), std::string::npos);
  EXPECT_NE(wide.svg.find("textLength=\"276\" lengthAdjust=\"spacingAndGlyphs\">" + std::string(28, 'W')),
            std::string::npos);
  EXPECT_EQ(wide.svg.find("lengthAdjust=\"spacingAndGlyphs\">, frame 3"), std::string::npos);
}

// The cell's two axes in the drawing's plane are arrows from its corner along its edges, each
// labelled beyond its head with the axis's name; a frame without a periodic cell has none.
TEST(RingNetworkPicture, CellAxesAreLabelledArrows) {
  Structure upright = rectangularGraphene(3, 2, {true, true, false});
  for (auto& atom : upright.atoms) atom.position = {atom.position.x, 0.0, atom.position.y};
  upright.cell = {{upright.cell.a.x, 0, 0}, {0, 20, 0}, {0, 0, upright.cell.b.y}, {true, true, true}};
  const std::pair<Structure, std::vector<std::string>> cases[] = {{strip(), {"a", "b"}},
                                                                  {upright, {"c", "a"}}};
  for (const auto& [frame, names] : cases) {
    SCOPED_TRACE(names[0]);
    const Picture p = draw(frame);
    const auto outline = cellOutline(p.elements);
    ASSERT_EQ(outline.size(), 4u);
    std::vector<std::string> labels;
    std::vector<std::vector<std::pair<double, double>>> shafts;
    for (const SvgElement& e : p.elements) {
      if (e.tag == "text" && e.cls == "cell-axis-label") labels.push_back(e.text);
      if (e.tag == "path" && e.cls == "cell-axis") shafts.push_back(subpathPoints(e.d).at(0));
    }
    EXPECT_EQ(labels, names);
    ASSERT_EQ(shafts.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      // From the cell's corner toward the next corner along the axis, up to the arrow's head.
      const auto& corner = outline[k == 0 ? 1 : 3];
      EXPECT_NEAR(shafts[k][0].first, outline[0].first, 0.5);
      EXPECT_NEAR(shafts[k][0].second, outline[0].second, 0.5);
      const double along = edgeLength(shafts[k][0], shafts[k][1]), whole = edgeLength(outline[0], corner);
      EXPECT_LT(along, whole);
      EXPECT_NEAR(edgeLength(shafts[k][1], corner), whole - along, 0.5);
    }
    EXPECT_EQ(countSubpaths(p.elements, "cell-axis-head"), 2u);
  }
  EXPECT_EQ(countSubpaths(draw(coronene()).elements, "cell-axis"), 0u);
}

// Domains side by side across a ring with a group carbon never share a light colour; colours are
// taken again by domains apart (as maps are coloured), and the legend shows every one in use.
TEST(RingNetworkPicture, NeighbouringDomainsDifferInColour) {
  Structure flake = rectangularGraphene(12, 8, {false, false, false});
  for (int k = 5; k < static_cast<int>(flake.atoms.size()); k += 11) addHydroxyl(flake, k);
  const Picture p = draw(flake);
  // Hexagons by corner: intact ones sharing a corner form a domain; each path is one colour.
  std::map<std::pair<long, long>, std::vector<std::size_t>> intactAtCorner;
  std::vector<std::size_t> pathOfHexagon;
  std::vector<std::vector<std::pair<double, double>>> hexagons, grey;
  std::size_t path = 0;
  for (const SvgElement& e : p.elements) {
    if (e.tag != "path" || !hasClasses(e, "rings")) continue;
    for (const auto& ring : subpathPoints(e.d)) {
      if (hasClasses(e, "not-intact")) {
        grey.push_back(ring);
        continue;
      }
      for (const auto& corner : ring)
        intactAtCorner[{std::lround(corner.first), std::lround(corner.second)}].push_back(hexagons.size());
      hexagons.push_back(ring);
      pathOfHexagon.push_back(path);
    }
    ++path;
  }
  std::vector<std::size_t> domain(hexagons.size());
  std::iota(domain.begin(), domain.end(), 0);
  const std::function<std::size_t(std::size_t)> root = [&](std::size_t h) {
    return domain[h] == h ? h : domain[h] = root(domain[h]);
  };
  for (const auto& [corner, sharing] : intactAtCorner)
    for (const std::size_t h : sharing) domain[root(h)] = root(sharing[0]);
  std::size_t neighbourPairs = 0;
  for (const auto& ring : grey) {
    std::map<std::size_t, std::size_t> pathOfDomain;
    for (const auto& corner : ring) {
      const auto found = intactAtCorner.find({std::lround(corner.first), std::lround(corner.second)});
      if (found == intactAtCorner.end()) continue;
      for (const std::size_t h : found->second) pathOfDomain[root(h)] = pathOfHexagon[h];
    }
    for (auto d = pathOfDomain.begin(); d != pathOfDomain.end(); ++d)
      for (auto e = std::next(d); e != pathOfDomain.end(); ++e) {
        ++neighbourPairs;
        EXPECT_NE(d->second, e->second);
      }
  }
  std::set<std::size_t> domains, paths;
  for (std::size_t h = 0; h < hexagons.size(); ++h) domains.insert(root(h)), paths.insert(pathOfHexagon[h]);
  ASSERT_EQ(domains.size(), p.report.domains.size());
  EXPECT_GT(neighbourPairs, 5u);
  EXPECT_LT(paths.size(), domains.size());
  // The largest domain has its own colour; the legend shows each light one.
  std::size_t legendColours = 1;  // the largest domain's
  for (const SvgElement& e : p.elements) legendColours += e.tag == "rect" && e.cls == "swatch other-domains";
  EXPECT_EQ(legendColours, paths.size());
}

/// Frames of ASE's nanotubes (ase.build.nanotube, 1.42 Å bonds), each as the script's expression
/// gives it, read back from extended XYZ.
std::vector<Structure> aseTubes(const std::vector<std::string>& expressions) {
  const TempDir dir;
  std::string script = "import ase.io, sys\nfrom ase.build import nanotube\nframes = []\n";
  for (const std::string& e : expressions) script += "t = " + e + "\nframes.append(t)\n";
  script += "ase.io.write(sys.argv[1], frames, format=\"extxyz\")\n";
  const std::string scriptPath = dir.write("tubes.py", script);
  const std::string path = dir.file("tubes.extxyz");
  const CommandResult run = runCommand("/usr/bin/python3 '" + scriptPath + "' '" + path + "'");
  if (run.status != 0) throw std::runtime_error("ASE could not build the tubes.");
  const auto source = core::detail::openNativeFrames(path, "extxyz", {});
  std::vector<Structure> frames;
  for (Structure frame; source->next(frame);) frames.push_back(frame);
  return frames;
}

// A tube is drawn unrolled around its axis: every ring a hexagon of the graphene it was rolled
// from, none hidden behind the far wall; periodic along its axis or not. A tube cut open along its
// length (a gutter) is no tube and keeps the view of least spread.
TEST(RingNetworkPicture, TubesAreDrawnUnrolled) {
  // A finite tube tilted in a periodic box of water, moved across the box's faces; a periodic
  // tube with a Stone-Wales defect (one bond turned a quarter round: two 5- and two 7-rings).
  const std::string inWater =
      "nanotube(10, 10, length=3, bond=1.42)\nimport numpy as np\nfrom ase import Atoms\n"
      "t.rotate(30, 'x', center='COM')\nt.rotate(20, 'y', center='COM')\nt.cell = [40, 40, 40]\nt.pbc = "
      "True\n"
      "t.positions += [20, 20, 20] - t.get_center_of_mass()\nwater = Atoms()\n"
      "for p in np.array(np.meshgrid(*[np.arange(2.0, 40, 5)] * 3)).reshape(3, -1).T:\n"
      "    if np.linalg.norm(t.positions - p, axis=1).min() > 3.0:\n"
      "        water += Atoms('OH2', positions=[p, p + [0.96, 0, 0], p + [-0.24, 0.93, 0]])\n"
      "t += water\nt.positions += [25, 13, 31]\nt.wrap()";
  const std::string stoneWales =
      "nanotube(10, 10, length=3, bond=1.42, vacuum=8.0)\nimport numpy as np\nt.pbc = True\n"
      "i = int(np.argmin(np.abs(t.positions[:, 2] - t.cell[2, 2] / 2)))\n"
      "j = [k for k in range(len(t)) if 1.3 < t.get_distance(i, k) < 1.5][0]\n"
      "mid = (t.positions[i] + t.positions[j]) / 2\nr = mid - [t.cell[0, 0] / 2, t.cell[1, 1] / 2, mid[2]]\n"
      "turned = np.cross(r / np.linalg.norm(r), t.positions[j] - t.positions[i])\n"
      "t.positions[i], t.positions[j] = mid - turned / 2, mid + turned / 2";
  const std::vector<Structure> tubes = aseTubes(
      {"nanotube(6, 0, length=4, bond=1.42, vacuum=6.0)", "nanotube(5, 5, length=3, bond=1.42)",
       "nanotube(8, 0, length=3, bond=1.42, vacuum=6.0)\nt = t[t.positions[:, 0] > t.cell[0, 0] / 2]",
       inWater, stoneWales});
  ASSERT_EQ(tubes.size(), 5u);
  struct Case {
    const char* name;
    const Structure& frame;
    const char* viewLine;  // nullptr: not unrolled
    const char* along;
    bool defects;
  };
  const Case cases[] = {
      {"zigzag tube periodic along c", tubes[0], "Unrolled around cell axis c, r 2.3 \xc3\x85", "along c",
       false},
      {"armchair tube without a cell", tubes[1], "Unrolled around the tube's axis, r 3.4 \xc3\x85", "along",
       false},
      {"half a tube", tubes[2], nullptr, "", false},
      {"finite tube tilted in water, wrapped", tubes[3], "Unrolled around the tube's axis, r 6.8 \xc3\x85",
       "along", false},
      {"tube with a Stone-Wales defect", tubes[4], "Unrolled around cell axis c, r 6.8 \xc3\x85", "along c",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::RingNetworkPictureOptions options;
    if (c.defects) {
      const core::RingStatistics rings = core::findShortestPathRings(c.frame, 8);
      for (std::size_t r = 0; r < rings.ringCount(); ++r)
        if (rings.ringSize(r) != 6)
          options.otherRings.emplace_back(rings.ring(r).begin(), rings.ring(r).end());
    }
    const Picture p = draw(c.frame, options);
    ASSERT_GT(p.report.rings.size(), 0u);
    EXPECT_EQ(countSubpaths(p.elements, "rings"), p.report.rings.size() + options.otherRings.size());
    expectLegendMatchesReport(p);
    std::vector<std::string> labels;
    for (const SvgElement& e : p.elements)
      if (e.cls == "cell-axis-label") labels.push_back(e.text);
    if (c.viewLine == nullptr) {
      EXPECT_EQ(p.svg.find("Unrolled"), std::string::npos);
      continue;
    }
    EXPECT_NE(p.svg.find(c.viewLine), std::string::npos);
    EXPECT_EQ(panelsOf(p.elements).size(), 1u);
    if (c.defects) {
      EXPECT_EQ(textOf(p.elements, "rings-5"), "2");
      EXPECT_EQ(textOf(p.elements, "rings-7"), "2");
    } else {
      expectBondLengthHexagons(p.elements);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"around", c.along}));
  }
}

// Armchair tubes from a (5,5) to an (88,88) of a 60 \xc3\x85 radius, periodic along c in a box 16 \xc3\x85
// wider than each, and each again moved across the box's faces along a and b and wrapped into it as MD leaves
// it; the (10,10) also with a hydroxyl on its wall. Each is one panel, unrolled, every ring a hexagon.
TEST(RingNetworkPicture, TubesOfEveryWidthAreUnrolledWhereverTheCellCutsThem) {
  const std::pair<int, const char*> sizes[] = {
      {5, "3.4"}, {10, "6.8"}, {20, "13.6"}, {40, "27.1"}, {88, "59.7"}};
  std::vector<std::string> expressions;
  const std::string wrapped = "\nt.positions += t.cell.lengths() * [0.5, 0.5, 0] + [0, 0, 0.3]\nt.wrap()";
  const std::string hydroxyl =
      "\nimport numpy as np\nc = t.cell.lengths()[:2] / 2\nr = t.positions[7] - [c[0], c[1], "
      "t.positions[7][2]]"
      "\nu = r / np.linalg.norm(r)\nt.append('O')\nt.positions[-1] = t.positions[7] + 1.43 * u"
      "\nt.append('H')\nt.positions[-1] = t.positions[7] + 2.4 * u";
  for (const auto& [n, radius] : sizes)
    for (const bool wrap : {false, true})
      expressions.push_back("nanotube(" + std::to_string(n) + ", " + std::to_string(n) +
                            ", length=2, bond=1.42, vacuum=8.0)\nt.pbc = True" + (n == 10 ? hydroxyl : "") +
                            (wrap ? wrapped : ""));
  const std::vector<Structure> tubes = aseTubes(expressions);
  ASSERT_EQ(tubes.size(), 10u);
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const auto& [n, radius] = sizes[t / 2];
    SCOPED_TRACE("(" + std::to_string(n) + "," + std::to_string(n) + ")" + (t % 2 ? " wrapped" : ""));
    const Picture p = draw(tubes[t]);
    ASSERT_EQ(p.report.rings.size(), static_cast<std::size_t>(4 * n));
    EXPECT_EQ(countSubpaths(p.elements, "rings"), p.report.rings.size());
    EXPECT_EQ(panelsOf(p.elements).size(), 1u);
    EXPECT_NE(p.svg.find(std::string("Unrolled around cell axis c, r ") + radius + " \xc3\x85<"),
              std::string::npos);
    expectBondLengthHexagons(p.elements);
    std::vector<std::string> labels;
    for (const SvgElement& e : p.elements)
      if (e.cls == "cell-axis-label") labels.push_back(e.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"around", "along c"}));
    EXPECT_EQ(countMarks(p.elements, "marks hydroxyl"), n == 10 ? 1u : 0u);
    expectLegendMatchesReport(p);
  }
}

TEST(RingNetworkPicture, TitleIsEscaped) {
  const Picture p = draw(benzene(), {"frames <1 & 2> of \"x\"", 400.0});
  bool found = false;
  for (const SvgElement& e : p.elements) found = found || e.text == "frames <1 & 2> of \"x\"";
  EXPECT_TRUE(found);
}

TEST(RingNetworkPicture, ViewOfAnotherFrameIsRejected) {
  const Structure s = coronene();
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  const core::RingPercolationAtoms atoms = core::ringPercolationAtoms(s, r);
  EXPECT_THROW(core::ringNetworkSvg(benzene(), r, atoms), std::runtime_error);
  const RingPercolationReport small = core::analyzeRingPercolation(benzene());
  EXPECT_THROW(core::ringNetworkSvg(benzene(), small, atoms), std::runtime_error);
  RingPercolationReport badDomain = r;
  badDomain.rings[0].domain = 5;
  EXPECT_THROW(core::ringNetworkSvg(s, badDomain, atoms), std::runtime_error);
}

// No report can come from such frames, but an empty one fits them: the picture refuses them as the
// analysis does instead of drawing from coordinates that are not numbers.
TEST(RingNetworkPicture, FrameWithCoordinatesThatAreNotNumbersIsRejected) {
  Structure badAtom = benzene();
  badAtom.atoms[2].position.x = NAN;
  Structure badCell = benzene();
  badCell.cell.a = {NAN, 0.0, 0.0};
  badCell.cell.b = {0.0, 10.0, 0.0};
  badCell.cell.c = {0.0, 0.0, 10.0};
  badCell.cell.pbc = {true, true, false};
  const std::pair<const Structure*, const char*> cases[] = {
      {&badAtom, "Atom 2 has a coordinate that is not a finite number."},
      {&badCell, "The periodic cell has a lattice vector component that is not a finite number."}};
  for (const auto& [frame, message] : cases) {
    core::RingPercolationAtoms atoms;
    atoms.groupKind.assign(frame->atoms.size(), -1);
    atoms.sp2.assign(frame->atoms.size(), 1);
    atoms.intactRings.assign(frame->atoms.size(), 0);
    atoms.domain.assign(frame->atoms.size(), -1);
    try {
      core::ringNetworkSvg(*frame, RingPercolationReport{}, atoms);
      ADD_FAILURE() << message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

/// Groups thousands with a dot and writes commas for decimals, as some locales do.
struct OddPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(RingNetworkPicture, NumbersIgnoreTheLocale) {
  const Structure s = sheetWithGroups();
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  const core::RingPercolationAtoms atoms = core::ringPercolationAtoms(s, r);
  std::ostringstream out;
  out.imbue(std::locale(std::locale::classic(), new OddPunctuation));
  core::writeRingNetworkSvg(out, s, r, atoms);
  EXPECT_EQ(out.str(), core::ringNetworkSvg(s, r, atoms));

  const std::pair<double, std::string> cases[] = {
      {-0.0001, "0.000"}, {1234567.25, "1234567.250"}, {-2.5, "-2.500"}, {NAN, "0.000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(core::detail::svg::fixed(value, 3), text);
}

// Every frame of the shipped example, read by the native reader: the shapes and the legend agree
// with the analysis.
TEST(RingNetworkPicture, ShippedExampleFrames) {
  const std::string path = TARVELO_EXAMPLES_DIR "/graphene-oxide-sheet.extxyz";
  const auto source = core::detail::openNativeFrames(path, "extxyz", {});
  Structure frame;
  int frames = 0;
  while (source->next(frame)) {
    SCOPED_TRACE("frame " + std::to_string(frames));
    ++frames;
    const Picture p = draw(frame, {path, 800.0});
    std::size_t intact = 0;
    for (const auto& ring : p.report.rings) intact += ring.intact ? 1 : 0;
    EXPECT_EQ(countSubpaths(p.elements, "rings intact"), intact);
    EXPECT_EQ(countSubpaths(p.elements, "rings not-intact"), p.report.rings.size() - intact);
    EXPECT_GT(p.report.rings.size(), 0u);
    expectLegendMatchesReport(p);
    expectBondLengthHexagons(p.elements);
  }
  EXPECT_GT(frames, 1);
}

// Pictures are looked at in librsvg (at three widths), headless Chromium and Inkscape: in each, every
// group mark of the drawing and every legend entry must leave its pixels (a zero-length path with a
// line cap, say, leaves none in librsvg). Between them the two frames show every kind of mark and swatch,
// ring sizes solid, dashed and labelled, the periodic cell and the scale bar.
TEST(RingNetworkPicture, EveryRendererShowsEachMarkAndLegendEntry) {
  const Structure groups = sheetWithGroups();
  const RingPercolationReport report = core::analyzeRingPercolation(groups);
  core::RingNetworkPictureOptions options{"sheet with groups", 800.0};
  const auto& rings = report.rings;
  options.otherRings = {std::vector<std::int32_t>(rings[0].atoms.begin(), rings[0].atoms.begin() + 5),
                        std::vector<std::int32_t>(rings[1].atoms.begin(), rings[1].atoms.end()),
                        std::vector<std::int32_t>(rings[5].atoms.begin(), rings[5].atoms.end())};
  options.otherRings[1].push_back(rings[2].atoms[3]);
  options.otherRings[2].insert(options.otherRings[2].end(), rings[6].atoms.begin(), rings[6].atoms.end());
  options.otherRings.push_back(std::vector<std::int32_t>(rings[9].atoms.begin(), rings[9].atoms.end()));
  options.otherRings.back().insert(options.otherRings.back().end(), rings[10].atoms.begin(),
                                   rings[10].atoms.begin() + 3);
  // A strip percolating along a, a larger flake and lone rings: the largest, another percolating and
  // other domains.
  Structure domains = rectangularGraphene(4, 1, {true, false, false});
  domains.cell.b = {0, 80, 0};
  for (const auto& atom : coronene().atoms) domains.addAtom({6, atom.position + Vec3{0, 30, 0}});
  for (const double y : {50.0, 65.0})
    for (const auto& atom : benzene().atoms) domains.addAtom({6, atom.position + Vec3{0, y, 0}});

  const TempDir dir;
  const std::pair<std::string, std::string> pictures[] = {
      {"groups.svg",
       core::ringNetworkSvg(groups, report, core::ringPercolationAtoms(groups, report), options)},
      {"domains.svg", draw(domains, {"domains", 800.0}).svg}};
  for (const auto& [name, svg] : pictures) {
    SCOPED_TRACE(name);
    const char* keep = std::getenv("TARVELO_PICTURE_DIR");  // to look at the renderings
    const std::string work = keep != nullptr ? std::string(keep) : dir.file("");
    const std::string path = work + "/" + name;
    std::ofstream(path) << svg;
    const CommandResult run = runCommand("/usr/bin/python3 '" TARVELO_PICTURE_TEST_DIR "/render_check.py' '" +
                                         path + "' '" + work + "' 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* renderer : {"librsvg", "librsvg at 0.7x", "librsvg at 1.6x", "chromium", "inkscape"})
      EXPECT_NE(run.output.find(std::string(renderer) + ": "), std::string::npos) << run.output;
  }
}

/// 64-bit FNV-1a: a short fingerprint of a whole file for the table below.
std::string fingerprint(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char ch : text) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

/// An oblique periodic sheet moved off the origin so that rings cross both cell edges, some atoms
/// an image away, groups of every kind, and the atoms in a scrambled order.
Structure scrambledObliqueSheet() {
  Structure sheet = primitiveGraphene(14, 12, {true, true, false});
  addEpoxide(sheet, 40, 41);
  addHydroxyl(sheet, 101);
  addCarbonyl(sheet, 150, -1.0);
  addCarboxyl(sheet, 233);
  addHydroxyl(sheet, 300, -1.0);
  const Vec3 offset = sheet.cell.a * 0.37 + sheet.cell.b * 0.61 + Vec3{0, 0, 3.0};
  for (std::size_t k = 0; k < sheet.atoms.size(); ++k) {
    sheet.atoms[k].position += offset;
    if (k % 7 == 3) sheet.atoms[k].position -= sheet.cell.a;
    if (k % 5 == 1) sheet.atoms[k].position += sheet.cell.b * 2.0;
  }
  Structure s = sheet;
  const std::size_t n = sheet.atoms.size();
  for (std::size_t k = 0; k < n; ++k) s.atoms[k] = sheet.atoms[(k * 211) % n];
  return s;
}

// The exact bytes of pictures of varied frames, as the writer made them when these fingerprints
// were taken (last with group marks as shapes, the colour-blind-safe palette and a legend of only
// what is shown, each picture looked at): a change of the writer's speed must not change a byte,
// through either entry point.
TEST(RingNetworkPicture, OutputBytesAreStable) {
  Structure shiftedStrip = rectangularGraphene(4, 1, {true, false, false});
  shiftedStrip.cell.b = {0, 30, 0};
  for (auto& atom : shiftedStrip.atoms) atom.position += Vec3{0.5 * std::sqrt(3.0) * bondLength * 0.5, 0, 0};
  Structure farAtom = coronene();
  farAtom.addAtom({6, {1e11, -1e11, 0}});
  Structure water = atomsOf({{8, {1, 1, 1}}, {1, {1.96, 1, 1}}});
  water.cell = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {true, true, true}};
  struct Case {
    std::string name;
    Structure frame;
    std::string title;
    const char* expected;
  };
  std::vector<Case> cases = {
      {"sheet with groups", sheetWithGroups(), "", "4f47bcc392af59c5"},
      {"strip", strip(), "strip <1 & 2>", "9372d8b37b401836"},
      {"shifted strip", shiftedStrip, "", "0762c7a6b167dea0"},
      {"biphenyl", biphenyl(), "", "09d2e966a7a5fe6c"},
      {"coronene", coronene(), "", "47252685b33e87d5"},
      {"far atom", farAtom, "", "c256d6029595db7b"},
      {"empty", Structure{}, "", "e9ca0519b1b145c3"},
      {"water in a cell", water, "", "212d79261b4b0e54"},
      {"scrambled oblique sheet", scrambledObliqueSheet(), "", "0fcd414cfb8bfebf"},
      {"bilayer, one panel per sheet", bilayer(), "", "8f7ddd59945ca9cd"},
      {"tube wrapped across the cell, unrolled", wrappedTube(16, 3), "", "ea5d2663c29abf0c"},
      {"bilayer split along its normal", layers(4, 4, {0.0, 3.4}), "", "8cc5ae5cdfccc9db"},
      {"trilayer", layers(4, 4, {2.0, 5.4, 8.8}), "", "cff2208e5b22bdf5"},
  };
  const std::string path = TARVELO_EXAMPLES_DIR "/graphene-oxide-sheet.extxyz";
  const auto source = core::detail::openNativeFrames(path, "extxyz", {});
  const char* exampleExpected[] = {"1687c950a3bed5fb", "46ff507559e0a374", "9a72d83b4d170df4",
                                   "2fbb4ef75c0f419a"};
  Structure frame;
  for (std::size_t f = 0; source->next(frame); ++f)
    // A title without the checkout's own path, so the bytes are the same wherever the tests run.
    cases.push_back({"example frame " + std::to_string(f), frame,
                     "graphene-oxide-sheet.extxyz, frame " + std::to_string(f),
                     f < std::size(exampleExpected) ? exampleExpected[f] : "missing"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RingPercolationReport r = core::analyzeRingPercolation(c.frame);
    const core::RingPercolationAtoms atoms = core::ringPercolationAtoms(c.frame, r);
    const std::string svg = core::ringNetworkSvg(c.frame, r, atoms, {c.title, 800.0});
    EXPECT_EQ(fingerprint(svg), c.expected);
    // To look at each picture before taking its fingerprint: TARVELO_PICTURE_DIR=DIR writes them there.
    if (const char* dir = std::getenv("TARVELO_PICTURE_DIR")) {
      std::string name = c.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
      std::ofstream(std::string(dir) + "/" + name + ".svg") << svg;
    }
    std::ostringstream streamed;
    core::writeRingNetworkSvg(streamed, c.frame, r, atoms, {c.title, 800.0});
    EXPECT_EQ(streamed.str(), svg);
  }
}

// A title need not be UTF-8 (it holds a file name): the picture stays well-formed XML, with U+FFFD
// for each byte that is not part of a character.
TEST(RingNetworkPicture, TitlesThatAreNotUtf8StayWellFormed) {
  const Picture p = draw(biphenyl(), {"run\xff.xyz caf\xc3\xa9 \xc3(x \xed\xa0\x80 <&>", 800.0});
  EXPECT_FALSE(p.elements.empty());  // Python's XML parser read it
  EXPECT_NE(p.svg.find("run\xEF\xBF\xBD.xyz caf\xC3\xA9 \xEF\xBF\xBD(x \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
                       "&lt;&amp;&gt;"),
            std::string::npos)
      << p.svg.substr(0, 600);
}

}  // namespace
}  // namespace tarvelo::test
