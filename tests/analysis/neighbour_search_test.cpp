/*
 * Checks findNeighbourPairs in three ways: small frames whose bonds can be counted by hand, random
 * frames compared with the plain search of referencePairs, and frames that must be refused with an
 * exception. The second argument turns the distance search on, and the third scales the sum of the
 * two radii into the bond cut-off. Forced and forbidden bonds, bond orders and periodic images are
 * covered along the way. Pair order counts as part of the result, as do the carbon graph and the
 * functional groups derived from the pairs.
 */
#include "tarvelo/analysis/neighbour_search.hpp"
#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/analysis/functional_groups.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/structure/errors.hpp"

#include "analysis/fixtures.hpp"
#include "analysis/reference.hpp"
#include "error_of.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace tarvelo::test {
namespace {

using core::NeighbourPair;
using core::Structure;
using core::Vec3;

void expectSamePairs(const std::vector<NeighbourPair>& actual, const std::vector<NeighbourPair>& expected) {
  // A size mismatch ends the helper here, so the loop cannot read past the shorter list. Pairs are
  // compared place by place, which makes a different order a failure too.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) {
    SCOPED_TRACE("pair " + std::to_string(k));
    EXPECT_EQ(actual[k].i, expected[k].i);
    EXPECT_EQ(actual[k].j, expected[k].j);
    EXPECT_EQ(actual[k].translation, expected[k].translation);
    EXPECT_EQ(actual[k].bondOrder, expected[k].bondOrder);
  }
}

Structure cubicCell(double edge, std::array<bool, 3> pbc) {
  Structure s;
  s.cell = {{edge, 0, 0}, {0, edge, 0}, {0, 0, edge}, pbc};
  return s;
}

TEST(NeighbourSearch, EmptyOrDistanceOffGivesOnlyValidForcedBonds) {
  Structure empty;
  empty.forcedBonds = {{0, 1}};
  EXPECT_TRUE(core::findNeighbourPairs(empty, true, 1.15).empty());

  // Atoms 0 and 1 are at bonding distance, so a pair between them would show that the distance
  // search ran although it was switched off.
  Structure s = atomsOf({{6, {0, 0, 0}}, {6, {1.42, 0, 0}}, {6, {10, 0, 0}}});
  // Only {0, 2} is usable: {1, 5} and {-1, 0} name atoms outside the three, and {2, 2} joins an
  // atom to itself.
  s.forcedBonds = {{0, 2}, {1, 5}, {-1, 0}, {2, 2}};
  // The order set for a pair must reach its forced bond, even one 10 Å long.
  s.bondOrders[{0, 2}] = 2;
  const auto pairs = core::findNeighbourPairs(s, false, 1.15);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].i, 0);
  EXPECT_EQ(pairs[0].j, 2);
  EXPECT_EQ(pairs[0].translation, Vec3{});
  EXPECT_EQ(pairs[0].bondOrder, 2);
}

TEST(NeighbourSearch, DistanceWindow) {
  struct Case {
    int z1, z2;
    double distance;
    bool bonded;
  };
  // Carbon cut-off (0.76 + 0.76)·1.15 = 1.748 Å; nothing at 0.4 Å or closer, whatever the radii.
  const Case cases[] = {{6, 6, 1.42, true}, {6, 6, 1.74, true},   {6, 6, 1.76, false},  {6, 6, 0.41, true},
                        {6, 6, 0.4, false}, {55, 55, 0.3, false}, {55, 55, 0.0, false}, {1, 8, 0.97, true}};
  // The carbon distances bracket both limits: 1.74 and 1.76 Å lie about the upper one, 0.41 and
  // 0.4 Å about the lower.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const auto pairs =
        core::findNeighbourPairs(atomsOf({{c.z1, {1, 1, 1}}, {c.z2, {1 + c.distance, 1, 1}}}), true, 1.15);
    ASSERT_EQ(pairs.size(), c.bonded ? 1u : 0u);
    if (c.bonded) {
      EXPECT_EQ(pairs[0].i, 0);
      EXPECT_EQ(pairs[0].j, 1);
      EXPECT_EQ(pairs[0].translation, Vec3{});
      EXPECT_EQ(pairs[0].bondOrder, 1);
    }
  }
}

TEST(NeighbourSearch, SelfImageBondsInTinyCellAreReportedOnce) {
  // The nearest images of the atom are 1.5 Å away, inside the 1.748 Å cut-off, while those across
  // a face diagonal are 2.12 Å away and outside it. That leaves six images, and opposite ones
  // describe the same bond, hence three pairs.
  Structure s = cubicCell(1.5, {true, true, true});
  s.addAtom({6, {0.2, 0.3, 0.4}});
  const auto pairs = core::findNeighbourPairs(s, true, 1.15);
  ASSERT_EQ(pairs.size(), 3u);
  // Images in list order (na outermost): (0,0,1), (0,1,0), (1,0,0).
  EXPECT_EQ(pairs[0].translation, (Vec3{0, 0, 1.5}));
  EXPECT_EQ(pairs[1].translation, (Vec3{0, 1.5, 0}));
  EXPECT_EQ(pairs[2].translation, (Vec3{1.5, 0, 0}));
  for (const auto& p : pairs) {
    EXPECT_EQ(p.i, 0);
    EXPECT_EQ(p.j, 0);
  }

  // With an edge of 2 Å even the nearest image is beyond the cut-off.
  Structure wide = cubicCell(2.0, {true, true, true});
  wide.addAtom({6, {0, 0, 0}});
  EXPECT_TRUE(core::findNeighbourPairs(wide, true, 1.15).empty());
}

TEST(NeighbourSearch, ForbiddenAndForcedBondsOverrideGeometry) {
  // Atom 0 bonds to atom 1 directly and through an image along a (cell 3 Å along a).
  Structure s = cubicCell(3.0, {true, false, false});
  s.cell.b = {0, 10, 0};
  s.cell.c = {0, 0, 10};
  s.addAtom({6, {0.0, 1, 1}});
  // Halfway along the 3 Å cell, this atom is 1.5 Å from atom 0 on one side and 1.5 Å from its
  // image on the other.
  s.addAtom({6, {1.5, 1, 1}});
  // At 4 Å along b this atom has no bond by distance, so only forcing can give it one.
  s.addAtom({6, {0.0, 5, 1}});
  EXPECT_EQ(core::findNeighbourPairs(s, true, 1.15).size(), 2u);

  Structure forbidden = s;
  // One forbidden entry removes both bonds of the pair, the direct one and the one through the
  // image.
  forbidden.forbiddenBonds = {{0, 1}};
  EXPECT_TRUE(core::findNeighbourPairs(forbidden, true, 1.15).empty());

  Structure forced = s;
  // Forcing {0, 1} replaces its two distance bonds by a single one, and {0, 2} adds a bond of 4 Å.
  forced.forcedBonds = {{0, 1}, {0, 2}};
  const auto pairs = core::findNeighbourPairs(forced, true, 1.15);
  ASSERT_EQ(pairs.size(), 2u);  // one per forced bond, none by distance
  EXPECT_EQ(pairs[0].j, 1);
  EXPECT_EQ(pairs[1].j, 2);
  EXPECT_EQ(pairs[1].translation, Vec3{});  // no images along b
}

TEST(NeighbourSearch, ForcedBondTakesTheNearestImage) {
  // The atoms are 9 Å apart directly but 1 Å through the boundary: atom 1 moved by -10 sits at
  // -0.5, next to atom 0 at 0.5. The translation belongs to atom j.
  Structure s = cubicCell(10.0, {true, false, false});
  s.addAtom({6, {0.5, 5, 5}});
  s.addAtom({6, {9.5, 5, 5}});
  s.forcedBonds = {{0, 1}};
  const auto pairs = core::findNeighbourPairs(s, false, 1.15);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].translation, (Vec3{-10, 0, 0}));

  // The cell vectors stay; without periodicity they must no longer offer an image.
  s.cell.pbc = {false, false, false};
  EXPECT_EQ(core::findNeighbourPairs(s, false, 1.15)[0].translation, Vec3{});
}

TEST(NeighbourSearch, FlatCellIsNoCell) {
  Structure s = atomsOf({{6, {0, 0, 0}}, {6, {1.42, 0, 0}}});
  // The first two vectors are parallel, so the volume is exactly zero. Were the cell used, each
  // atom would also bond to its own images 1.5 Å away and there would be more than one pair.
  s.cell = {{1.5, 0, 0}, {3.0, 0, 0}, {0, 0, 1.5}, {true, true, true}};
  const auto pairs = core::findNeighbourPairs(s, true, 1.15);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].translation, Vec3{});
}

TEST(NeighbourSearch, NoTranslationAlongNonPeriodicAxes) {
  Structure s = primitiveGraphene(3, 3, {true, false, false});
  for (const auto& p : core::findNeighbourPairs(s, true, 1.15)) {
    // The b vector is oblique, so the test looks at fractional components, where a shift along a
    // alone has no share in b or c.
    const Vec3 f = s.cell.cartesianToFractional(p.translation);
    EXPECT_NEAR(f.y, 0.0, 1e-12);
    EXPECT_NEAR(f.z, 0.0, 1e-12);
  }
}

// Random frames of mixed elements in random cells, including sparse ones whose bins the search
// must enlarge, compared pair by pair with the plain linked-cell search.
TEST(NeighbourSearch, MatchesPlainLinkedCellSearch) {
  // The fixed seed makes a failing trial repeatable. All draws share this generator, so adding or
  // reordering one changes every later frame.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int elements[] = {6, 6, 6, 8, 1, 0, 26};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Structure s;
    // Edges run from 2 to 12 Å. The y of b and the z of c are at least half the edge, so the
    // volume is at least edge³/4, or 2 Å³, and no cell comes out flat.
    const double edge = 2.0 + 10.0 * unit(rng);
    s.cell.a = {edge, 0.0, 0.0};
    s.cell.b = {edge * (unit(rng) - 0.5), edge * (0.5 + unit(rng)), 0.0};
    s.cell.c = {unit(rng), unit(rng), edge * (0.5 + unit(rng))};
    s.cell.pbc = {unit(rng) < 0.7, unit(rng) < 0.7, unit(rng) < 0.5};
    const int n = 1 + static_cast<int>(unit(rng) * 60);
    for (int k = 0; k < n; ++k) {
      // Fractions run from -0.1 to 1.1, which puts some atoms outside the cell.
      const Vec3 f{unit(rng) * 1.2 - 0.1, unit(rng) * 1.2 - 0.1, unit(rng) * 1.2 - 0.1};
      s.addAtom({elements[static_cast<int>(unit(rng) * 7)], s.cell.fractionalToCartesian(f)});
    }
    if (trial % 5 == 0) s.addAtom({6, {500.0 * unit(rng), -2000.0, 3000.0 * unit(rng)}});  // stray atom
    if (trial % 7 == 0) s.addAtom(s.atoms[0]);                                             // duplicate
    for (int k = 0; k < 3; ++k) {
      // Indices stay below n, so the stray atom and the duplicate are not named in these lists. A
      // draw of two equal indices is skipped, and one pair may be both forced and forbidden.
      const int i = static_cast<int>(unit(rng) * n), j = static_cast<int>(unit(rng) * n);
      if (i == j) continue;
      if (k == 0) s.forceBond(i, j);
      if (k == 1) s.forbidBond(i, j);
      if (k == 2) s.setBondOrder(i, j, 2);
    }
    for (double factor : {1.15, 0.9}) {
      expectSamePairs(core::findNeighbourPairs(s, true, factor), referencePairs(s, true, factor));
    }
    // The analyses read the bonds through their own per-atom lists: the carbon graph and the
    // groups must come out as from the plain pairs, list order included.
    const auto pairs = referencePairs(s, true, 1.15);
    // The first call is given no bond factor, so equality also ties its own search to the 1.15
    // used for the pairs.
    EXPECT_EQ(core::buildCarbonGraph(s), core::buildCarbonGraph(s, pairs));
    EXPECT_EQ(core::detectFunctionalGroups(s, 1.15), core::detectFunctionalGroups(s, pairs));
  }
}

TEST(NeighbourSearch, PairsHandedInMustNameAtomsOfTheStructure) {
  const Structure s = rectangularGraphene(2, 2, {true, true, false});
  const int n = static_cast<int>(s.atoms.size());
  // The two bad pairs sit just outside the valid range: n is one past the last atom and -1 one
  // before the first.
  for (const core::NeighbourPair bad : {core::NeighbourPair{0, n, {}, 1}, core::NeighbourPair{-1, 1, {}, 1}}) {
    SCOPED_TRACE(std::to_string(bad.i) + "-" + std::to_string(bad.j));
    // The bad pair follows a good one, so a check of the first pair alone would not pass.
    const std::vector<core::NeighbourPair> pairs{{0, 1, {}, 1}, bad};
    EXPECT_THROW(core::buildCarbonGraph(s, pairs), core::UsageError);
    EXPECT_THROW(core::detectFunctionalGroups(s, pairs), core::UsageError);
    EXPECT_THROW(core::atomGroupKinds(s, pairs), core::UsageError);
  }
}

TEST(NeighbourSearch, SparseFrameWithStrayAtomsMatchesPlainSearch) {
  Structure s = rectangularGraphene(6, 4, {false, false, false});
  // The strays stretch the frame to about 1.7e5 by 3e4 by 2e5 Å. Bins of bond length filling that
  // box would number around 2e14, so the search cannot simply lay a full grid over it.
  s.addAtom({6, {1e5, 3e4, -2e5}});
  s.addAtom({8, {-7e4, 1.0, 1.0}});
  expectSamePairs(core::findNeighbourPairs(s, true, 1.15), referencePairs(s, true, 1.15));
}

TEST(NeighbourSearch, RejectsFramesWithoutSensibleBonds) {
  struct Case {
    const char* name;
    Structure frame;
    double factor;
  };
  std::vector<Case> cases;
  cases.push_back({"NaN coordinate", atomsOf({{6, {0, 0, 0}}, {6, {NAN, 0, 0}}}), 1.15});
  cases.push_back({"infinite coordinate", atomsOf({{6, {0, INFINITY, 0}}}), 1.15});
  // Both coordinates are finite, but the square of their distance overflows a double.
  cases.push_back({"coordinate 1e300", atomsOf({{6, {1e300, 0, 0}}, {6, {-1e300, 0, 0}}}), 1.15});
  {
    Structure flat = cubicCell(10.0, {true, true, true});
    // Unlike the exactly flat cell of FlatCellIsNoCell, which is ignored, a nearly flat one must
    // be refused.
    flat.cell.c = {0, 0, 1.2e-11};  // |det| = 1.2e-9
    flat.addAtom({6, {0, 0, 0}});
    cases.push_back({"nearly flat cell", flat, 1.15});
  }
  {
    // The atoms are an ordinary bond apart; it is the volume, 1e900, that a double cannot hold.
    Structure huge = cubicCell(1e300, {true, true, true});
    huge.addAtom({6, {0, 0, 0}});
    huge.addAtom({6, {1.42, 0, 0}});
    cases.push_back({"cell of 1e300", huge, 1.15});
  }
  {
    Structure infiniteCell = cubicCell(10.0, {true, false, false});
    infiniteCell.cell.a.x = INFINITY;
    infiniteCell.addAtom({6, {0, 0, 0}});
    cases.push_back({"infinite cell", infiniteCell, 1.15});
  }
  // A not-a-number lattice vector leaves the cell without a volume, which must not pass for no cell.
  for (const std::array<bool, 3> pbc : {std::array{true, true, false}, std::array{false, false, true}}) {
    // In the second case b is not periodic, and its NaN must still be noticed.
    Structure nanCell = cubicCell(10.0, pbc);
    nanCell.cell.b.x = NAN;
    nanCell.addAtom({6, {0, 0, 0}});
    nanCell.addAtom({6, {1.42, 0, 0}});
    cases.push_back({"NaN cell component", nanCell, 1.15});
  }
  cases.push_back({"negative factor", atomsOf({{6, {0, 0, 0}}}), -1.0});
  cases.push_back({"NaN factor", atomsOf({{6, {0, 0, 0}}}), NAN});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      core::findNeighbourPairs(c.frame, true, c.factor);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_FALSE(message.empty());
      // Beyond the exception itself, each message must be a sentence closed by a full stop.
      EXPECT_EQ(message.back(), '.');
    }
  }
}

TEST(NeighbourSearch, TinyCellIsRefusedBeforeItsImagesAreListed) {
  // Each axis alone passes, but the images within bond reach would number tens of millions.
  Structure tiny = cubicCell(0.01, {true, true, true});
  // A reach of 1.748 Å spans about 175 cells each way, and a sphere of that radius holds some 22
  // million images.
  tiny.addAtom({6, {0, 0, 0}});
  try {
    core::findNeighbourPairs(tiny, true, 1.15);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("too small for a bond search"), std::string::npos) << e.what();
  }
}

TEST(NeighbourSearch, DegenerateButHarmlessFrames) {
  // Two atoms at identical positions: never bonded.
  EXPECT_TRUE(core::findNeighbourPairs(atomsOf({{6, {1, 2, 3}}, {6, {1, 2, 3}}}), true, 1.15).empty());
  // A huge cell with two atoms far apart: no bond, and no huge grid.
  Structure huge = cubicCell(1e9, {true, true, true});
  huge.addAtom({6, {0, 0, 0}});
  // Half the cell away along each axis is as far apart as two periodic atoms can be.
  huge.addAtom({6, {5e8, 5e8, 5e8}});
  EXPECT_TRUE(core::findNeighbourPairs(huge, true, 1.15).empty());
  // Two atoms 1e11 Å apart, non-periodic.
  EXPECT_TRUE(core::findNeighbourPairs(atomsOf({{6, {-1e11, 0, 0}}, {6, {1e11, 0, 0}}}), true, 1.15).empty());
}

TEST(NeighbourSearch, MillionCarbonsInATinyVolumeFailQuickly) {
  Structure s;
  s.atoms.resize(1000000, core::Atom{6, {}});
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The diagonal of this 1 Å cube is 1.732 Å, below the carbon cut-off, so distance rules out no
  // pair and about 5e11 of them would need checking. No time is measured here; the refusal has to
  // come early for the test to end soon.
  for (auto& atom : s.atoms) atom.position = {unit(rng), unit(rng), unit(rng)};
  EXPECT_THROW(core::findNeighbourPairs(s, true, 1.15), std::runtime_error);
}

// Atoms piled at one point, in the dense search and (with a stray atom far away) the sparse one,
// are refused with the message that names identical positions, on any thread count.
TEST(NeighbourSearch, AtomsPiledAtOnePointAreRefused) {
  for (const bool sparse : {false, true}) {
    Structure s;
    s.atoms.assign(200000, core::Atom{6, {1.0, 2.0, 3.0}});
    // Moving a single atom 1e6 Å away makes the frame sparse while the other 199,999 stay piled
    // up.
    if (sparse) s.atoms.back().position = {1.0, 2.0, 1e6};
    // Zero stands for calling the search directly; 1 and 2 are thread counts handed to the ring
    // analysis, which must pass on the same message.
    for (const int threads : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(sparse) + " " + std::to_string(threads));
      const std::string message = errorOf([&] {
        if (threads == 0)
          core::findNeighbourPairs(s, true, 1.15);
        else
          core::analyzeRingPercolation(s, core::AnalysisOptions{threads});
      });
      // The whole text is compared, number included, so a change to the pair limit or the wording
      // in the search has to be made here too. The number is the same for the dense and the sparse
      // frame.
      EXPECT_EQ(
          message,
          "The atoms of the frame are packed too densely for a bond search (over 2.16777e+08 close atom "
          "pairs to check); atoms may sit at identical positions.");
    }
  }
}

}  // namespace
}  // namespace tarvelo::test
