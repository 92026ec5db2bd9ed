/*
 * Checks the search for six-membered carbon rings, which takes a CarbonGraph of per-atom neighbour
 * lists with lattice shifts built from a Structure. Flakes, chorded rings and periodic sheets with
 * known answers pin down what counts as a ring. Distorted, relabelled and multiply bonded frames
 * must then give the same rings in the same order as referenceRings. Graphs that are too dense, or
 * that name atoms without a list, must end in a runtime_error.
 */
#include "tarvelo/analysis/carbon_rings.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"

#include "analysis/fixtures.hpp"
#include "analysis/reference.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <stdexcept>

namespace tarvelo::test {
namespace {

using core::CarbonGraph;
using core::CarbonRing;
using core::LatticeShift;
using core::Structure;

std::vector<CarbonRing> ringsOf(const Structure& s) {
  return core::findCarbonRings(core::buildCarbonGraph(s));
}

// Net lattice displacement of one walk round the ring: zero when it returns to the very atom it
// left, non-zero when it ends on a periodic image of that atom.
LatticeShift sum(const CarbonRing& ring) {
  LatticeShift total;
  for (const LatticeShift& s : ring.edgeShifts) total = total + s;
  return total;
}

TEST(CarbonRings, Polyaromatics) {
  struct Case {
    const char* name;
    Structure frame;
    std::size_t rings;
  };
  Structure benzeneWithHydrogens = benzene();
  addRimHydrogens(benzeneWithHydrogens);
  const Case cases[] = {{"no edges", atomsOf({{6, {0, 0, 0}}, {6, {5, 0, 0}}}), 0},
                        {"benzene", benzeneWithHydrogens, 1},
                        {"naphthalene", naphthalene(), 2},
                        {"anthracene", anthracene(), 3},
                        {"coronene", coronene(), 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rings = ringsOf(c.frame);
    ASSERT_EQ(rings.size(), c.rings);
    for (const CarbonRing& ring : rings) {
      for (const LatticeShift& s : ring.edgeShifts) EXPECT_TRUE(core::isZero(s));
      EXPECT_EQ(*std::min_element(ring.atoms.begin(), ring.atoms.end()), ring.atoms[0]);
    }
  }
}

TEST(CarbonRings, BenzeneRingStartsAtSmallestAtomTowardsItsFirstEdge) {
  const Structure s = benzene();  // atoms 0..5 around the ring
  const CarbonGraph graph = core::buildCarbonGraph(s);
  const auto rings = core::findCarbonRings(graph);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].atoms[0], 0);
  // Starting at the smallest atom still leaves two directions; the first entry of its neighbour
  // list settles which, so the result depends on list order.
  EXPECT_EQ(rings[0].atoms[1], graph[0][0].neighbour);
}

TEST(CarbonRings, ChordsAndMissingBondsPreventRings) {
  // Benzene with a forced bond between atoms two apart, or between opposite atoms.
  for (auto chord : {std::pair{0, 2}, std::pair{0, 3}}) {
    // A six-cycle with a bond between two non-adjacent members does not count. Chord 0-2 splits
    // benzene into a three- and a five-cycle, chord 0-3 into two four-cycles, so no other hexagon
    // appears.
    Structure s = benzene();
    s.forceBond(chord.first, chord.second);
    EXPECT_TRUE(ringsOf(s).empty());
  }
  Structure broken = benzene();
  broken.forbidBond(0, 1);
  EXPECT_TRUE(ringsOf(broken).empty());
}

TEST(CarbonRings, PeriodicSheetsListEveryHexagonOnce) {
  struct Case {
    const char* name;
    Structure frame;
  };
  const Case cases[] = {{"rectangular 3x2", rectangularGraphene(3, 2, {true, true, false})},
                        {"rectangular 4x4", rectangularGraphene(4, 4, {true, true, true})},
                        {"primitive 4x4", primitiveGraphene(4, 4, {true, true, false})},
                        {"primitive 5x3", primitiveGraphene(5, 3, {true, true, false})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rings = ringsOf(c.frame);
    // A hexagon has six atoms and an atom belongs to three hexagons, so n atoms give 3n/6 rings:
    // 24 atoms and 12 rings for the 3x2 rectangular sheet.
    EXPECT_EQ(rings.size(), c.frame.atoms.size() / 2);
    bool crossing = false;
    for (const CarbonRing& ring : rings) {
      EXPECT_TRUE(core::isZero(sum(ring)));
      for (const LatticeShift& s : ring.edgeShifts) crossing = crossing || !core::isZero(s);
    }
    // Without a ring across the cell boundary, the zero-sum check above would only ever add zeros.
    EXPECT_TRUE(crossing);
  }
}

TEST(CarbonRings, TinyCellsHaveNoRings) {
  // Two atoms per cell: a hexagon would need six distinct atoms.
  EXPECT_TRUE(ringsOf(primitiveGraphene(1, 1, {true, true, false})).empty());
  // A chain of six carbons per cell closing on the next cell's first atom.
  Structure chain;
  // The cell is 8.52 Å long and atom 5 sits at 7.10, so it bonds to atom 0's image 1.42 Å further
  // on. That walk visits six distinct atoms but has a net shift of one cell: an endless chain, not
  // a ring.
  chain.cell = {{6 * 1.42, 0, 0}, {0, 10, 0}, {0, 0, 10}, {true, false, false}};
  for (int k = 0; k < 6; ++k) chain.addAtom({6, {k * 1.42, 5, 5}});
  EXPECT_TRUE(ringsOf(chain).empty());
}

// A cell axis of 0.01 Å bonds every carbon to hundreds of images of its neighbours: the search
// must give up after bounded work instead of walking (and keeping) the astronomically many
// six-cycles of such a graph.
TEST(CarbonRings, ThinPeriodicAxisIsRefusedQuickly) {
  Structure s = benzene();
  s.cell = {{20, 0, 0}, {0, 20, 0}, {0, 0, 0.01}, {false, false, true}};
  const CarbonGraph graph = core::buildCarbonGraph(s);
  // Images up to about 1 Å above or below a neighbour 1.42 Å away stay inside the 1.748 Å carbon
  // cut-off, some 200 per neighbour at 0.01 Å spacing. The graph itself builds, so the next throw
  // comes from the ring search.
  ASSERT_GT(graph[0].size(), 500u);
  EXPECT_THROW(core::findCarbonRings(graph), std::runtime_error);
  EXPECT_THROW(core::analyzeRingPercolation(s), std::runtime_error);
}

// Small, distorted and random carbon networks compared with the plain search over every six-path.
TEST(CarbonRings, MatchesPlainSearchOnDistortedSheets) {
  std::mt19937 rng(99);
  std::normal_distribution<double> jitter(0.0, 0.12);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Structure s = trial % 2
                      ? primitiveGraphene(2 + trial % 4, 2 + trial % 3, {true, true, false})
                      : rectangularGraphene(1 + trial % 3, 1 + trial % 2, {true, trial % 4 == 0, false});
    // With 0.12 Å per coordinate, a bond length varies by roughly 0.17 Å, enough to push some 1.42
    // Å bonds past the cut-off and open their rings.
    for (auto& atom : s.atoms) atom.position += core::Vec3{jitter(rng), jitter(rng), jitter(rng)};
    const auto n = static_cast<std::int32_t>(s.atoms.size());
    for (int k = 0; k < 3; ++k) {
      const auto i = static_cast<std::int32_t>(unit(rng) * n), j = static_cast<std::int32_t>(unit(rng) * n);
      if (i != j && unit(rng) < 0.3) s.forceBond(i, j);
    }
    const CarbonGraph graph = core::buildCarbonGraph(s);
    const auto expected = referenceRings(graph);
    const auto actual = core::findCarbonRings(graph);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < actual.size(); ++r) EXPECT_EQ(actual[r], expected[r]) << "ring " << r;
  }
}

// Relabelled sheets, some with groups, a buckled sheet in a cell so thin that every carbon is
// bonded to two images of each neighbour (each ring closes more than once), and diamond.
TEST(CarbonRings, MatchesPlainSearchOnRelabelledAndDoublyBondedSheets) {
  std::mt19937 rng(17);
  // Works on its own copy, so the caller's numbering stays. The generator is captured by
  // reference: each call draws a new permutation, and results depend on the order of the calls.
  auto relabelled = [&](Structure s) {
    std::vector<std::size_t> order(s.atoms.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), rng);
    s.reorderAtoms(order);
    return s;
  };
  Structure buckled = primitiveGraphene(4, 3, {true, true, true});
  for (std::size_t a = 1; a < buckled.atoms.size(); a += 2) buckled.atoms[a].position.z += 0.9;
  // Neighbours differ by 1.42 Å in the plane and 0.9 Å in height, so with a period of 1.8 Å the
  // images above and below are equally far, about 1.68 Å, and both bond. An atom's own image at
  // 1.8 Å stays outside the cut-off.
  buckled.cell.c = {0, 0, 1.8};
  // Four bonds per carbon: more half rings from one atom than the search keeps unsorted.
  Structure diamond;
  const double a = 3.567;
  const double basis[8][3] = {{0, 0, 0},       {0, 0.5, 0.5},   {0.5, 0, 0.5},   {0.5, 0.5, 0},
                              {.25, .25, .25}, {.25, .75, .75}, {.75, .25, .75}, {.75, .75, .25}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (const auto& b : basis) diamond.addAtom({6, {a * (i + b[0]), a * (j + b[1]), a * (k + b[2])}});
  diamond.cell.a = {2 * a, 0, 0};
  diamond.cell.b = {0, 2 * a, 0};
  diamond.cell.c = {0, 0, 2 * a};
  diamond.cell.pbc = {true, true, true};
  Structure oxidised = rectangularGraphene(6, 4, {true, true, false});
  // Carbons 0, 7, ... 91 get a group, odd ones above and even ones below. Oxygens and hydrogens
  // take indices from 96 up until relabelling mixes them among the carbons.
  for (int c = 0; c < 96; c += 7) addHydroxyl(oxidised, c, c % 2 ? 1.0 : -1.0);
  const std::pair<const char*, Structure> cases[] = {
      {"buckled", buckled},
      {"buckled, relabelled", relabelled(buckled)},
      {"oxidised, relabelled", relabelled(oxidised)},
      {"flake, relabelled", relabelled(coronene())},
      {"diamond", diamond},
      {"diamond, relabelled", relabelled(diamond)},
  };
  for (const auto& [name, frame] : cases) {
    SCOPED_TRACE(name);
    const CarbonGraph graph = core::buildCarbonGraph(frame);
    const auto expected = referenceRings(graph);
    // Two searches that both found nothing would agree as well.
    ASSERT_FALSE(expected.empty());
    const auto actual = core::findCarbonRings(graph);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < actual.size(); ++r) EXPECT_EQ(actual[r], expected[r]) << "ring " << r;
  }
}

TEST(CarbonRings, GraphsNamingAtomsWithoutListsAreRefused) {
  const CarbonGraph benzene = core::buildCarbonGraph(core::Structure(coronene()));
  CarbonGraph outside = benzene;
  // The graph is that of coronene and has 24 lists, so 24 is the first index without one.
  outside[0].push_back({static_cast<std::int32_t>(benzene.size()), {}});
  CarbonGraph negative = benzene;
  negative[3].push_back({-1, {}});
  for (const CarbonGraph& graph : {outside, negative})
    EXPECT_THROW(core::findCarbonRings(graph), std::runtime_error);
}

}  // namespace
}  // namespace tarvelo::test
