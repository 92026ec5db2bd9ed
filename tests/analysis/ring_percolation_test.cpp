#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"

#include "analysis/fixtures.hpp"
#include "analysis/reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace tarvelo::test {
namespace {

using core::RingPercolationReport;
using core::Structure;
using core::Vec3;

using Flags = std::array<bool, 3>;

TEST(RingPercolation, FrameWithoutCarbon) {
  Structure s = atomsOf({{8, {0, 0, 0}}, {1, {0.96, 0, 0}}});
  s.cell = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {true, false, true}};
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  EXPECT_TRUE(r.rings.empty());
  EXPECT_TRUE(r.domains.empty());
  EXPECT_EQ(r.sp2Fraction, 0.0);
  EXPECT_EQ(r.intactFraction, 0.0);
  EXPECT_EQ(r.largestDomain, -1);
  EXPECT_EQ(r.percolates, (Flags{false, false, false}));
  EXPECT_EQ(r.periodic, (Flags{true, false, true}));
  EXPECT_TRUE(core::analyzeRingPercolation(Structure{}).rings.empty());
}

struct SheetCase {
  const char* name;
  Structure frame;
  std::size_t rings;
  std::size_t domains;
  Flags percolates;
};

// Pristine flakes and sheets: every ring intact and one domain holding all of them.
TEST(RingPercolation, PristineFlakesAndSheets) {
  Structure hydrogenated = coronene();
  addRimHydrogens(hydrogenated);
  const SheetCase cases[] = {
      {"coronene", coronene(), 7, 1, {false, false, false}},
      {"coronene with hydrogens", hydrogenated, 7, 1, {false, false, false}},
      {"rectangular, periodic a b",
       rectangularGraphene(4, 3, {true, true, false}),
       24,
       1,
       {true, true, false}},
      {"primitive, periodic a b", primitiveGraphene(4, 4, {true, true, false}), 16, 1, {true, true, false}},
      // Five complete hexagon rows of four (the sixth needs the image along b).
      {"rectangular, periodic a",
       rectangularGraphene(4, 3, {true, false, false}),
       5 * 4,
       1,
       {true, false, false}},
      {"rectangular, periodic b",
       rectangularGraphene(4, 3, {false, true, false}),
       6 * 3,
       1,
       {false, true, false}},
      {"same sheet without pbc",
       rectangularGraphene(4, 3, {false, false, false}),
       5 * 3,
       1,
       {false, false, false}},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RingPercolationReport r = core::analyzeRingPercolation(c.frame);
    ASSERT_EQ(r.rings.size(), c.rings);
    ASSERT_EQ(r.domains.size(), c.domains);
    EXPECT_EQ(r.intactFraction, 1.0);
    EXPECT_EQ(r.sp2Fraction, 1.0);
    EXPECT_EQ(r.largestDomain, 0);
    EXPECT_EQ(r.domains[0].rings.size(), c.rings);
    EXPECT_EQ(r.domains[0].percolates, c.percolates);
    EXPECT_EQ(r.percolates, c.percolates);
    EXPECT_EQ(r.periodic, c.frame.cell.pbc);
    for (const auto& ring : r.rings) EXPECT_EQ(ring.domain, 0);
  }
}

// Hydroxyls on the carbons of the row y = 0 (one per rectangular cell along a) kill the two hexagon
// rows through them; the remaining intact rings form a strip along a, cut along b.
TEST(RingPercolation, StripOfIntactRingsCutAlongB) {
  Structure s = rectangularGraphene(3, 3, {true, true, false});
  for (int i = 0; i < 3; ++i) addHydroxyl(s, i * 12);  // atom (i·a, 0) of cell (i, 0)
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  ASSERT_EQ(r.rings.size(), 18u);
  std::size_t intact = 0;
  for (const auto& ring : r.rings) intact += ring.intact ? 1 : 0;
  EXPECT_EQ(intact, 12u);  // 6 hexagon rows of 3, two rows lost
  EXPECT_DOUBLE_EQ(r.intactFraction, 12.0 / 18.0);
  EXPECT_DOUBLE_EQ(r.sp2Fraction, 33.0 / 36.0);
  ASSERT_EQ(r.domains.size(), 1u);
  EXPECT_EQ(r.percolates, (Flags{true, false, false}));
}

TEST(RingPercolation, GroupsBreakRingsAndLowerFractions) {
  // Naphthalene with a hydroxyl on a carbon of one ring only: one intact ring of two.
  Structure s = naphthalene();
  const int outer = 1;  // vertex at 90°, in the first hexagon only
  s.addAtom({8, s.atoms[outer].position + Vec3{0, 1.36, 0}});
  s.addAtom({1, s.atoms[outer].position + Vec3{0, 2.33, 0}});
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  ASSERT_EQ(r.rings.size(), 2u);
  EXPECT_DOUBLE_EQ(r.intactFraction, 0.5);
  EXPECT_DOUBLE_EQ(r.sp2Fraction, 9.0 / 10.0);
  ASSERT_EQ(r.domains.size(), 1u);
  for (const auto& ring : r.rings) EXPECT_EQ(ring.domain, ring.intact ? 0 : -1);
  EXPECT_EQ(r.domains[0].rings.size(), 1u);

  // Epoxide, carbonyl and carboxyl on a periodic sheet.
  Structure sheet = rectangularGraphene(4, 4, {true, true, false});
  addEpoxide(sheet, 0, 1);
  addCarbonyl(sheet, 30, -1.0);
  addCarboxyl(sheet, 57);
  const RingPercolationReport g = core::analyzeRingPercolation(sheet);
  EXPECT_EQ(g.rings.size(), 32u);
  EXPECT_DOUBLE_EQ(g.sp2Fraction, (65.0 - 5.0) / 65.0);  // 64 sheet carbons + carboxyl carbon
  EXPECT_EQ(g.percolates, (Flags{true, true, false}));
}

TEST(RingPercolation, RingsSharingOneAtomFormOneDomain) {
  // Two hexagons in perpendicular planes sharing the vertex at the origin.
  Structure s;
  const double d = bondLength;
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3.0;
    s.addAtom({6, {-d + d * std::cos(a), d * std::sin(a), 0}});
  }
  for (int k = 1; k < 6; ++k) {
    const double a = M_PI + k * M_PI / 3.0;
    s.addAtom({6, {d + d * std::cos(a), 0, d * std::sin(a)}});
  }
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  ASSERT_EQ(r.rings.size(), 2u);
  ASSERT_EQ(r.domains.size(), 1u);
  EXPECT_EQ(r.domains[0].rings, (std::vector<std::int32_t>{0, 1}));
}

TEST(RingPercolation, RingsJoinedOnlyByABondAreSeparateDomainsOfEqualSize) {
  // Biphenyl skeleton: two hexagons (vertices at 0°, 60°, ...) joined by a 1.48 Å bond in no ring.
  Structure s;
  const Vec3 offset{2 * bondLength + 1.48, 0, 0};
  for (const Vec3 centre : {Vec3{}, offset})
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3.0;
      s.addAtom({6, centre + Vec3{bondLength * std::cos(a), bondLength * std::sin(a), 0}});
    }
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  ASSERT_EQ(r.rings.size(), 2u);
  ASSERT_EQ(r.domains.size(), 2u);
  EXPECT_EQ(r.largestDomain, 0);
  EXPECT_EQ(r.rings[1].domain, 1);
}

TEST(RingPercolation, LargestDomainAndPercolationOfAnyDomain) {
  // A strip of four hexagons periodic along a, and far from it along b a coronene flake (7 rings)
  // narrow enough not to reach its own image.
  Structure s = rectangularGraphene(4, 1, {true, false, false});
  s.cell.b = {0, 60, 0};
  for (const auto& atom : coronene().atoms) s.addAtom({6, atom.position + Vec3{0, 30, 0}});
  const RingPercolationReport r = core::analyzeRingPercolation(s);
  ASSERT_EQ(r.domains.size(), 2u);
  EXPECT_EQ(r.domains[0].rings.size(), 4u);
  EXPECT_EQ(r.domains[1].rings.size(), 7u);
  EXPECT_EQ(r.largestDomain, 1);
  EXPECT_EQ(r.domains[0].percolates, (Flags{true, false, false}));
  EXPECT_EQ(r.domains[1].percolates, (Flags{false, false, false}));
  EXPECT_EQ(r.percolates, (Flags{true, false, false}));
}

// Moving every atom by the same vector, or by a lattice vector, changes nothing.
TEST(RingPercolation, TranslationDoesNotChangeTheResult) {
  Structure s = rectangularGraphene(4, 3, {true, true, false});
  addHydroxyl(s, 5);
  addEpoxide(s, 17, 18);
  const RingPercolationReport base = core::analyzeRingPercolation(s);
  for (const Vec3 shift : {Vec3{0.37, -1.1, 4.0}, Vec3{-3.0, 2.5, 0.0}}) {
    Structure moved = s;
    for (auto& atom : moved.atoms) atom.position += shift;
    const RingPercolationReport r = core::analyzeRingPercolation(moved);
    EXPECT_EQ(r.rings.size(), base.rings.size());
    EXPECT_EQ(r.domains.size(), base.domains.size());
    EXPECT_EQ(r.intactFraction, base.intactFraction);
    EXPECT_EQ(r.sp2Fraction, base.sp2Fraction);
    EXPECT_EQ(r.percolates, base.percolates);
  }
}

TEST(RingPercolation, TrajectoryIsAnalysedFrameByFrame) {
  const core::Trajectory frames{coronene(), Structure{}, rectangularGraphene(3, 2, {true, true, false})};
  const auto reports = core::analyzeTrajectory(frames);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].rings.size(), 7u);
  EXPECT_TRUE(reports[1].rings.empty());
  EXPECT_EQ(reports[2].percolates, (Flags{true, true, false}));
  EXPECT_TRUE(core::analyzeTrajectory({}).empty());
}

void expectSameReport(const RingPercolationReport& actual, const RingPercolationReport& expected) {
  ASSERT_EQ(actual.rings.size(), expected.rings.size());
  for (std::size_t r = 0; r < actual.rings.size(); ++r) {
    SCOPED_TRACE("ring " + std::to_string(r));
    EXPECT_EQ(actual.rings[r].atoms, expected.rings[r].atoms);
    EXPECT_EQ(actual.rings[r].intact, expected.rings[r].intact);
    EXPECT_EQ(actual.rings[r].domain, expected.rings[r].domain);
  }
  ASSERT_EQ(actual.domains.size(), expected.domains.size());
  for (std::size_t d = 0; d < actual.domains.size(); ++d) {
    EXPECT_EQ(actual.domains[d].rings, expected.domains[d].rings) << "domain " << d;
    EXPECT_EQ(actual.domains[d].percolates, expected.domains[d].percolates) << "domain " << d;
  }
  EXPECT_EQ(actual.intactFraction, expected.intactFraction);
  EXPECT_EQ(actual.sp2Fraction, expected.sp2Fraction);
  EXPECT_EQ(actual.largestDomain, expected.largestDomain);
  EXPECT_EQ(actual.percolates, expected.percolates);
  EXPECT_EQ(actual.periodic, expected.periodic);
}

// Oxidised, distorted and relabelled sheets, some in cells small enough that one ring meets its
// own image, compared with the analysis done step by step.
TEST(RingPercolation, MatchesPlainAnalysisOnRandomOxidisedSheets) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> jitter(0.0, 0.05);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::array<bool, 3> pbc{trial % 3 != 2, trial % 4 != 3, false};
    Structure s = trial % 2 ? primitiveGraphene(2 + trial % 5, 2 + trial % 4, pbc)
                            : rectangularGraphene(1 + trial % 6, 1 + trial % 5, pbc);
    const auto carbons = static_cast<int>(s.atoms.size());
    const int groups = static_cast<int>(unit(rng) * 0.2 * carbons);
    for (int g = 0; g < groups; ++g) {
      const int c = static_cast<int>(unit(rng) * carbons) % carbons;
      if (unit(rng) < 0.5)
        addHydroxyl(s, c, unit(rng) < 0.5 ? 1.0 : -1.0);
      else
        addCarbonyl(s, c, unit(rng) < 0.5 ? 1.0 : -1.0);
    }
    for (auto& atom : s.atoms) atom.position += Vec3{jitter(rng), jitter(rng), jitter(rng)};
    if (trial % 5 == 1) s.forceBond(0, carbons - 1);
    std::vector<std::size_t> order(s.atoms.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (trial % 3 == 0) std::shuffle(order.begin(), order.end(), rng);
    s.reorderAtoms(order);
    expectSameReport(core::analyzeRingPercolation(s), referenceRingPercolation(s));
  }
}

// A buckled sheet in a cell so thin along its normal that every carbon is bonded to two images of
// each neighbour: which of a ring's closures counts, and so its direction and bonds, then rests on
// the order of the bond lists.
TEST(RingPercolation, SheetBondedToTwoImagesOfEachNeighbourMatchesPlainAnalysis) {
  std::mt19937 rng(11);
  for (const bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled ? "shuffled" : "lattice order");
    Structure s = primitiveGraphene(4, 4, {true, true, true});
    for (std::size_t a = 1; a < s.atoms.size(); a += 2) s.atoms[a].position.z += 0.9;
    s.cell.c = {0, 0, 1.8};
    std::vector<std::size_t> order(s.atoms.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (shuffled) std::shuffle(order.begin(), order.end(), rng);
    s.reorderAtoms(order);
    const RingPercolationReport expected = referenceRingPercolation(s);
    ASSERT_FALSE(expected.rings.empty());
    expectSameReport(core::analyzeRingPercolation(s), expected);
  }
}

// Frames large enough to be shared between threads in many pieces, relabelled, with groups, holes
// and a forced bond: every thread count gives the same report. The second carries a pile of
// coincident atoms that makes the bond search start over in input order on one thread; the third
// a stray atom far away, whose bins are so large that bonds run between atoms far apart in the
// search's order.
TEST(RingPercolation, ThreadsDoNotChangeTheReport) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Structure s = rectangularGraphene(90, 60, {true, true, false});
  const auto carbons = static_cast<int>(s.atoms.size());
  for (int c = 0; c < carbons; c += 7) {
    if (unit(rng) < 0.5)
      addHydroxyl(s, c, unit(rng) < 0.5 ? 1.0 : -1.0);
    else
      addCarbonyl(s, c, unit(rng) < 0.5 ? 1.0 : -1.0);
  }
  for (int k = 0; k < 400; ++k)
    s.removeAtom(static_cast<std::size_t>(unit(rng) * static_cast<double>(s.atoms.size())));
  s.forceBond(10, 5000);
  std::vector<std::size_t> order(s.atoms.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  s.reorderAtoms(order);
  Structure piled = s;
  for (int k = 0; k < 8000; ++k) piled.addAtom({1, {3.0, 3.0, 8.0}});
  Structure stray = s;
  stray.addAtom({6, {3.0, 3.0, 1e5}});
  for (const auto& [name, frame] :
       {std::pair<const char*, const Structure&>{"sheet", s}, {"piled", piled}, {"stray", stray}}) {
    SCOPED_TRACE(name);
    const RingPercolationReport one = core::analyzeRingPercolation(frame, core::AnalysisOptions{1});
    ASSERT_GT(one.rings.size(), 9000u);
    for (int threads : {2, 3}) {
      SCOPED_TRACE(threads);
      expectSameReport(core::analyzeRingPercolation(frame, core::AnalysisOptions{threads}), one);
    }
  }
}

/// Per atom the kind of its group, -1 for none, as the passes decide them one candidate after the
/// other (carboxyls, epoxides, hydroxyls, carbonyls, each in atom order), from the plain pairs.
std::vector<std::int32_t> groupKindsOneByOne(const Structure& s) {
  const std::size_t n = s.atoms.size();
  std::vector<std::vector<std::int32_t>> bonded(n);
  for (const core::NeighbourPair& p : referencePairs(s, true, 1.15)) {
    bonded[static_cast<std::size_t>(p.i)].push_back(p.j);
    if (p.i != p.j) bonded[static_cast<std::size_t>(p.j)].push_back(p.i);
  }
  auto z = [&](std::int32_t a) { return s.atoms[static_cast<std::size_t>(a)].atomicNumber; };
  auto count = [&](std::int32_t a, int element) {
    return std::count_if(bonded[static_cast<std::size_t>(a)].begin(), bonded[static_cast<std::size_t>(a)].end(),
                         [&](std::int32_t b) { return z(b) == element; });
  };
  std::vector<std::pair<int, std::int32_t>> candidates;
  for (std::int32_t a = 0; a < static_cast<std::int32_t>(n); ++a) {
    const auto& list = bonded[static_cast<std::size_t>(a)];
    if (list.empty()) continue;
    const auto carbons = count(a, 6), oxygens = count(a, 8), hydrogens = count(a, 1);
    int pass = -1;
    if (z(a) == 6 && oxygens == 2 && carbons == 1) pass = 0;
    if (z(a) == 8) pass = carbons == 2 && hydrogens == 0 ? 1
                          : carbons == 1 && hydrogens == 1 ? 2
                          : list.size() == 1 && carbons == 1 ? 3
                                                             : -1;
    if (pass >= 0) candidates.push_back({pass, a});
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::int32_t> kind(n, -1);
  auto claimed = [&](std::int32_t a) { return kind[static_cast<std::size_t>(a)] != -1; };
  for (const auto& [pass, a] : candidates) {
    if (claimed(a)) continue;
    std::vector<std::int32_t> members{a};
    const auto& list = bonded[static_cast<std::size_t>(a)];
    bool free = true;
    for (const std::int32_t b : list) {
      if (pass == 0) {
        free = free && !claimed(b);
        members.push_back(b);
        if (z(b) == 8)
          for (const std::int32_t h : bonded[static_cast<std::size_t>(b)])
            if (z(h) == 1 && !claimed(h)) members.push_back(h);
      } else if ((pass == 2 || (pass == 1 && z(b) == 6) || pass == 3) && !claimed(b)) {
        members.push_back(b);
      }
    }
    if (free)
      for (const std::int32_t m : members) kind[static_cast<std::size_t>(m)] = pass == 0 ? 2 : pass == 1 ? 0 : pass == 2 ? 1 : 3;
  }
  return kind;
}

// A sheet of many chunks, shuffled, crowded with groups that share carbons (two hydroxyls on one
// carbon, an epoxide and a hydroxyl, a carbonyl and a hydroxyl, carboxyls beside hydroxyls): on
// every thread count each atom's group is the one the passes give deciding one candidate after
// the other, and the report is the plain analysis's, its domains running across chunks.
TEST(RingPercolation, CrowdedGroupsAndDomainsAcrossChunksOnEveryThreadCount) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Structure s = rectangularGraphene(120, 80, {true, true, false});
  const auto carbons = static_cast<int>(s.atoms.size());
  for (int c = 0; c + 1 < carbons; c += 7) {
    const double pick = unit(rng);
    if (pick < 0.25) {
      addHydroxyl(s, c, 1.0);
      addHydroxyl(s, c, -1.0);
    } else if (pick < 0.5) {
      addEpoxide(s, c, c + 1, 1.0);
      addHydroxyl(s, c, -1.0);
    } else if (pick < 0.75) {
      addCarbonyl(s, c, 1.0);
      addHydroxyl(s, c, -1.0);
    } else {
      addCarboxyl(s, c, 1.0);
      addHydroxyl(s, c + 1, -1.0);
    }
  }
  std::vector<std::size_t> order(s.atoms.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  s.reorderAtoms(order);

  const std::vector<std::int32_t> kinds = groupKindsOneByOne(s);
  ASSERT_GT(std::count(kinds.begin(), kinds.end(), 1), 2000);
  const RingPercolationReport expected = referenceRingPercolation(s);
  ASSERT_GT(expected.domains.size(), 10u);
  for (const int threads : {1, 2, 4, 7}) {
    SCOPED_TRACE(threads);
    const core::RingPercolationAnalysis analysis =
        core::analyzeRingPercolationWithAtoms(s, core::AnalysisOptions{threads});
    EXPECT_EQ(analysis.atoms.groupKind, kinds);
    expectSameReport(analysis.report, expected);
  }
}

// Frames of changing size and kind through one workspace, a refused one among them: every report
// is the one of a call without it, and after a large frame the workspace lets its memory go once
// two small frames went by without it.
TEST(RingPercolation, WorkspaceKeptBetweenFramesChangesNoReport) {
  std::mt19937 rng(5);
  auto oxidised = [&](int a, int b, bool shuffled) {
    Structure s = rectangularGraphene(a, b, {true, true, false});
    const auto carbons = static_cast<int>(s.atoms.size());
    for (int c = 0; c < carbons; c += 5) addHydroxyl(s, c, c % 2 ? 1.0 : -1.0);
    std::vector<std::size_t> order(s.atoms.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (shuffled) std::shuffle(order.begin(), order.end(), rng);
    s.reorderAtoms(order);
    return s;
  };
  Structure dense = rectangularGraphene(4, 4, {true, true, false});
  for (int k = 0; k < 9000; ++k) dense.addAtom({1, {1.0, 1.0, 5.0}});
  const Structure large = oxidised(120, 80, true);
  const std::vector<Structure> frames{large,
                                      oxidised(120, 80, false),
                                      dense,
                                      oxidised(121, 80, true),
                                      coronene(),
                                      Structure{},
                                      large,
                                      oxidised(10, 10, true),
                                      oxidised(9, 9, false)};
  core::AnalysisWorkspace workspace;
  for (int threads : {1, 2}) {
    for (std::size_t f = 0; f < frames.size(); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f) + ", threads " + std::to_string(threads));
      const core::AnalysisOptions options{threads};
      if (&frames[f] == &frames[2]) {
        EXPECT_THROW(core::analyzeRingPercolation(frames[f], options, workspace), std::runtime_error);
        continue;
      }
      expectSameReport(core::analyzeRingPercolation(frames[f], options, workspace),
                       core::analyzeRingPercolation(frames[f], options));
    }
  }
  const std::size_t afterLarge = [&] {
    core::analyzeRingPercolation(large, core::AnalysisOptions{1}, workspace);
    return workspace.bytesHeld();
  }();
  EXPECT_GT(afterLarge, std::size_t{1} << 20);
  for (int k = 0; k < 2; ++k) core::analyzeRingPercolation(coronene(), core::AnalysisOptions{1}, workspace);
  EXPECT_EQ(workspace.bytesHeld(), 0u);
}

TEST(RingPercolation, FramePackedTooDenselyIsRefusedOnAnyThreadCount) {
  Structure s = rectangularGraphene(4, 4, {true, true, false});
  for (int k = 0; k < 9000; ++k) s.addAtom({1, {1.0, 1.0, 5.0}});
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    try {
      core::analyzeRingPercolation(s, core::AnalysisOptions{threads});
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("packed too densely for a bond search"), std::string::npos)
          << e.what();
    }
  }
}

TEST(RingPercolation, ThreadCountOutsideOneToTheCapIsRefused) {
  for (int threads : {0, -3, core::maxAnalysisThreads + 1, 70000})
    EXPECT_THROW(core::analyzeRingPercolation(coronene(), core::AnalysisOptions{threads}), std::runtime_error)
        << threads;
  EXPECT_EQ(
      core::analyzeRingPercolation(coronene(), core::AnalysisOptions{core::maxAnalysisThreads}).rings.size(),
      7u);
}

TEST(RingPercolation, BadFrameFailsWithAMessage) {
  Structure s = coronene();
  s.atoms[3].position.y = NAN;
  EXPECT_THROW(core::analyzeRingPercolation(s), std::runtime_error);
}

}  // namespace
}  // namespace tarvelo::test
