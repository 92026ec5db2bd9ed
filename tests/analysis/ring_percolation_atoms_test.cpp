/*
 * Checks the per-atom view of a ring percolation analysis against the report it belongs to. One
 * helper recounts the report's figures from the view and runs over several fixtures, after which
 * single atoms with known groups are looked at. Further tests compare the combined call with the
 * two separate ones and check that a report is refused for a frame it was not made from.
 */
#include "tarvelo/analysis/ring_percolation_atoms.hpp"

#include "tarvelo/analysis/functional_group_kind.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"

#include "analysis/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>

namespace tarvelo::test {
namespace {

using core::FunctionalGroupKind;
using core::RingPercolationAtoms;
using core::RingPercolationReport;
using core::Structure;
using core::Vec3;

// Rebuilds the report's numbers from the per-atom view: they must agree on every fixture.
void expectAgreesWithReport(const Structure& s, const RingPercolationReport& r,
                            const RingPercolationAtoms& v) {
  const std::size_t n = s.atoms.size();
  // The sizes are asserted, not just expected, because the loops below index these arrays by atom
  // and must not run on a short one.
  ASSERT_EQ(v.groupKind.size(), n);
  ASSERT_EQ(v.sp2.size(), n);
  ASSERT_EQ(v.intactRings.size(), n);
  ASSERT_EQ(v.domain.size(), n);
  std::size_t carbons = 0, sp2 = 0;
  for (std::size_t a = 0; a < n; ++a) {
    if (s.atoms[a].atomicNumber == 6) ++carbons;
    // Sums over all atoms, not only carbons, so an oxygen or hydrogen wrongly marked sp2 would
    // raise the fraction and show up here.
    sp2 += v.sp2[a];
  }
  // A frame without carbon must report 0, and the condition avoids dividing zero by zero.
  EXPECT_DOUBLE_EQ(carbons ? static_cast<double>(sp2) / static_cast<double>(carbons) : 0.0, r.sp2Fraction);

  std::vector<std::int32_t> expectedCount(n, 0);
  for (const auto& ring : r.rings) {
    bool grouped = false;
    for (std::int32_t a : ring.atoms) grouped = grouped || v.groupKind[static_cast<std::size_t>(a)] != -1;
    // Holds in both directions: a ring with a grouped atom must be broken, and one without any
    // must be intact.
    EXPECT_EQ(grouped, !ring.intact);
    if (!ring.intact) continue;
    for (std::int32_t a : ring.atoms) {
      ++expectedCount[static_cast<std::size_t>(a)];
      // Intact rings that share an atom belong to one domain, so a single number per atom is
      // enough and every ring through it must agree.
      EXPECT_EQ(v.domain[static_cast<std::size_t>(a)], ring.domain);
    }
  }
  EXPECT_EQ(v.intactRings, expectedCount);
  for (std::size_t a = 0; a < n; ++a) {
    // Also covers carbons without a group whose rings were all broken by a neighbour's group.
    if (expectedCount[a] == 0) {
      EXPECT_EQ(v.domain[a], -1) << "atom " << a;
    }
  }
}

TEST(RingPercolationAtoms, AgreesWithTheReport) {
  Structure sheet = rectangularGraphene(4, 4, {true, true, false});
  addEpoxide(sheet, 0, 1);
  addCarbonyl(sheet, 30, -1.0);
  addCarboxyl(sheet, 57);
  Structure strip = rectangularGraphene(3, 3, {true, true, false});
  // Each rectangular cell holds four carbons, so a stride of 12 passes three cells and puts one
  // hydroxyl in each cell along a.
  for (int i = 0; i < 3; ++i) addHydroxyl(strip, i * 12);
  // Two hexagons joined by a bond in no ring: two domains.
  Structure biphenyl;
  // In a regular hexagon the vertices lie one side length from the centre. The facing vertices are
  // then at bondLength and bondLength + 1.48, leaving a gap of 1.48.
  for (const Vec3 centre : {Vec3{}, Vec3{2 * bondLength + 1.48, 0, 0}})
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3.0;
      biphenyl.addAtom({6, centre + Vec3{bondLength * std::cos(a), bondLength * std::sin(a), 0}});
    }
  const std::pair<const char*, Structure> cases[] = {
      {"sheet with groups", sheet}, {"strip", strip},
      {"biphenyl", biphenyl},       {"coronene", coronene()},
      {"empty", Structure{}},       {"water", atomsOf({{8, {0, 0, 0}}, {1, {0.96, 0, 0}}})},
  };
  for (const auto& [name, s] : cases) {
    SCOPED_TRACE(name);
    const RingPercolationReport r = core::analyzeRingPercolation(s);
    expectAgreesWithReport(s, r, core::ringPercolationAtoms(s, r));
  }

  const RingPercolationAtoms v = core::ringPercolationAtoms(sheet, core::analyzeRingPercolation(sheet));
  EXPECT_EQ(v.groupKind[0], static_cast<std::int32_t>(FunctionalGroupKind::Epoxide));
  EXPECT_EQ(v.groupKind[30], static_cast<std::int32_t>(FunctionalGroupKind::Carbonyl));
  EXPECT_EQ(v.groupKind[57], static_cast<std::int32_t>(FunctionalGroupKind::Carboxyl));
  // The 4 by 4 sheet has 64 carbons, 0 to 63, and the epoxide was added first, so its oxygen is
  // atom 64.
  EXPECT_EQ(v.groupKind[64], static_cast<std::int32_t>(FunctionalGroupKind::Epoxide));  // the epoxide oxygen
  EXPECT_EQ(v.sp2[64], 0);
  // Atom 5 carries no group and keeps its mark although the sheet around it is oxidised.
  EXPECT_EQ(v.sp2[5], 1);
  // A carbon inside the sheet belongs to three intact rings.
  const RingPercolationReport pristine = core::analyzeRingPercolation(coronene());
  const RingPercolationAtoms c = core::ringPercolationAtoms(coronene(), pristine);
  EXPECT_EQ(*std::max_element(c.intactRings.begin(), c.intactRings.end()), 3);
}

// The one-search form must hand out exactly what the two calls give, whatever the atom order and
// thread count (its group kinds come from the analysis's renumbered atoms).
TEST(RingPercolationAtoms, OneSearchGivesTheSameAsTwo) {
  // The fixed seed gives the same shuffle on each run with the same standard library.
  std::mt19937 rng(5);
  Structure sheet = rectangularGraphene(40, 30, {true, true, false});
  // Taken before any group is added, so the loops below attach groups to sheet carbons only, while
  // the atom list grows.
  const auto carbons = static_cast<int>(sheet.atoms.size());
  for (int c = 0; c < carbons; c += 9) addHydroxyl(sheet, c, c % 2 ? 1.0 : -1.0);
  // The two strides meet at carbon 27, which is 3 * 9 and 4 + 23, and every 207 atoms after that,
  // so some carbons get both groups.
  for (int c = 4; c < carbons; c += 23) addCarbonyl(sheet, c);
  // Sized after the groups were added, so their atoms are shuffled among the carbons too.
  std::vector<std::size_t> order(sheet.atoms.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  Structure shuffled = sheet;
  shuffled.reorderAtoms(order);
  const std::pair<const char*, Structure> cases[] = {
      {"sheet", sheet}, {"shuffled sheet", shuffled}, {"coronene", coronene()}, {"empty", Structure{}}};
  for (const auto& [name, s] : cases)
    for (int threads : {1, 2}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(threads) + " threads");
      const core::RingPercolationAnalysis both =
          core::analyzeRingPercolationWithAtoms(s, core::AnalysisOptions{threads});
      // Runs with the default options for both thread counts, so the combined call is held to the
      // same result each time.
      const RingPercolationReport report = core::analyzeRingPercolation(s);
      const RingPercolationAtoms atoms = core::ringPercolationAtoms(s, report);
      ASSERT_EQ(both.report.rings.size(), report.rings.size());
      for (std::size_t r = 0; r < report.rings.size(); ++r) {
        EXPECT_EQ(both.report.rings[r].atoms, report.rings[r].atoms);
        EXPECT_EQ(both.report.rings[r].domain, report.rings[r].domain);
      }
      // Compared exactly, without a tolerance: equal counts divided the same way give the same
      // double.
      EXPECT_EQ(both.report.sp2Fraction, report.sp2Fraction);
      EXPECT_EQ(both.atoms.groupKind, atoms.groupKind);
      EXPECT_EQ(both.atoms.sp2, atoms.sp2);
      EXPECT_EQ(both.atoms.intactRings, atoms.intactRings);
      EXPECT_EQ(both.atoms.domain, atoms.domain);
    }
}

TEST(RingPercolationAtoms, ReportOfAnotherFrameIsRejected) {
  const RingPercolationReport r = core::analyzeRingPercolation(coronene());
  // Rings name their atoms by index, so a report has meaning only for its own frame. The mismatch
  // has to throw and not return a view.
  EXPECT_THROW(core::ringPercolationAtoms(benzene(), r), std::runtime_error);
}

}  // namespace
}  // namespace tarvelo::test
