/*
 * Checks how bonds become a carbon-only graph and how oxygen-bearing groups are recognised on it.
 * Each test builds a small structure with the shared fixtures, passes it to the analysis and
 * compares the result with atom indices worked out by hand. Since fixtures append their atoms,
 * those indices depend on the order of the add calls. Group detection lets an atom be claimed
 * once, so the expected lists pin down member order and pass order as well as the kinds found.
 */
#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/analysis/functional_groups.hpp"

#include "analysis/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarvelo::test {
namespace {

using core::CarbonEdge;
using core::FunctionalGroup;
using core::FunctionalGroupKind;
using core::LatticeShift;
using core::Structure;
using core::Vec3;

TEST(CarbonGraph, TwoAtomGrapheneCellHasThreeShiftedEdgesPerAtom) {
  const Structure s = primitiveGraphene(1, 1, {true, true, false});
  // Both atoms sit in one cell, so the three bonds of atom 0 all lead to atom 1 and differ only in
  // the lattice shift. Collecting the shifts in a set shows that no image is listed twice.
  const core::CarbonGraph graph = core::buildCarbonGraph(s);
  ASSERT_EQ(graph.size(), 2u);
  ASSERT_EQ(graph[0].size(), 3u);
  ASSERT_EQ(graph[1].size(), 3u);
  std::set<std::array<std::int64_t, 3>> shifts;
  for (const CarbonEdge& e : graph[0]) {
    EXPECT_EQ(e.neighbour, 1);
    shifts.insert({e.shift.na, e.shift.nb, e.shift.nc});
    // The reverse edge carries the opposite shift.
    const CarbonEdge reverse{0, -e.shift};
    EXPECT_NE(std::find(graph[1].begin(), graph[1].end(), reverse), graph[1].end());
  }
  EXPECT_EQ(shifts, (std::set<std::array<std::int64_t, 3>>{{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}));
}

TEST(CarbonGraph, KeepsOnlyCarbonCarbonBondsAndSelfImagesTwice) {
  Structure s = benzene();
  addHydroxyl(s, 0);
  const core::CarbonGraph graph = core::buildCarbonGraph(s);
  // The graph keeps one entry per atom of any element, so atom indices can be used directly.
  // Oxygen 6 and hydrogen 7 have empty entries, and carbon 0 still has degree 2 although it
  // carries the hydroxyl.
  ASSERT_EQ(graph.size(), s.atoms.size());
  for (std::size_t a = 0; a < 6; ++a) EXPECT_EQ(graph[a].size(), 2u);
  EXPECT_TRUE(graph[6].empty());
  EXPECT_TRUE(graph[7].empty());

  // The cell is 1.5 Å long and periodic along a only, so the single carbon bonds to its own image
  // on either side. Each direction is an edge of its own, +1 before -1.
  Structure tiny;
  tiny.cell = {{1.5, 0, 0}, {0, 10, 0}, {0, 0, 10}, {true, false, false}};
  tiny.addAtom({6, {0, 0, 0}});
  const core::CarbonGraph self = core::buildCarbonGraph(tiny);
  ASSERT_EQ(self[0].size(), 2u);
  EXPECT_EQ(self[0][0], (CarbonEdge{0, {1, 0, 0}}));
  EXPECT_EQ(self[0][1], (CarbonEdge{0, {-1, 0, 0}}));
}

// Takes a copy, so the member order under test stays as detected.
std::vector<std::int32_t> sorted(std::vector<std::int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FunctionalGroups, PristineSheetHasNone) {
  const Structure s = rectangularGraphene(3, 2, {true, true, false});
  EXPECT_TRUE(core::detectFunctionalGroups(s, 1.15).empty());
  EXPECT_EQ(core::atomGroupKinds(s, 1.15), std::vector<std::int32_t>(s.atoms.size(), -1));
  EXPECT_TRUE(core::atomGroupKinds(Structure{}, 1.15).empty());
}

TEST(FunctionalGroups, EachKindOnAPeriodicSheet) {
  Structure s = rectangularGraphene(4, 3, {true, true, false});
  // Far-apart sites: carbons 0/1 (bond), 13, 26, 39.
  addEpoxide(s, 0, 1);       // 48
  addHydroxyl(s, 13);        // 49, 50
  addCarbonyl(s, 26, -1.0);  // 51
  addCarboxyl(s, 39);        // 52 (C), 53 (O), 54 (O), 55 (H)
  // Groups come out by kind, not by site or order of adding: the carboxyl was added last yet is
  // listed first, then epoxide, hydroxyl and carbonyl.
  const auto groups = core::detectFunctionalGroups(s, 1.15);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].kind, FunctionalGroupKind::Carboxyl);
  EXPECT_EQ(groups[0].members.front(), 52);
  EXPECT_EQ(sorted(groups[0].members), (std::vector<std::int32_t>{39, 52, 53, 54, 55}));
  // The hydrogen follows its oxygen.
  const auto& m = groups[0].members;
  EXPECT_EQ(std::find(m.begin(), m.end(), 55) - std::find(m.begin(), m.end(), 54), 1);
  // The oxygen leads in these three kinds, followed by its carbons and then any hydrogen. The
  // carboxyl starts with its own carbon, 52, instead.
  EXPECT_EQ(groups[1], (FunctionalGroup{FunctionalGroupKind::Epoxide, {48, 0, 1}}));
  EXPECT_EQ(groups[2], (FunctionalGroup{FunctionalGroupKind::Hydroxyl, {49, 13, 50}}));
  EXPECT_EQ(groups[3], (FunctionalGroup{FunctionalGroupKind::Carbonyl, {51, 26}}));

  // The per-atom numbers are 0 epoxide, 1 hydroxyl, 2 carboxyl and 3 carbonyl, which is not the
  // order in which the groups are listed.
  const auto kinds = core::atomGroupKinds(s, 1.15);
  EXPECT_EQ(kinds[0], 0);
  EXPECT_EQ(kinds[1], 0);
  EXPECT_EQ(kinds[13], 1);
  EXPECT_EQ(kinds[26], 3);
  EXPECT_EQ(kinds[39], 2);
  EXPECT_EQ(kinds[55], 2);
  EXPECT_EQ(kinds[2], -1);
  // The groups hold 3 + 3 + 2 + 5 = 13 of the 56 atoms, so 43 keep -1.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), -1), static_cast<std::ptrdiff_t>(s.atoms.size() - 13));
}

TEST(FunctionalGroups, WaterAndLoneOxygenAreNoGroups) {
  const Structure s = atomsOf({{8, {0, 0, 0}}, {1, {0.96, 0, 0}}, {1, {-0.24, 0.93, 0}}, {8, {10, 0, 0}}});
  EXPECT_TRUE(core::detectFunctionalGroups(s, 1.15).empty());
}

TEST(FunctionalGroups, AnOxygenOfOneCarbonAndTwoHydrogensIsNoHydroxyl) {
  const Structure s = atomsOf({{6, {0, 0, 0}}, {8, {1.43, 0, 0}}, {1, {1.73, 0.91, 0}}, {1, {1.73, -0.91, 0}}});
  // The second hydrogen rules out the hydroxyl, and the oxygen must not fall through to the
  // carbonyl pass either.
  EXPECT_TRUE(core::detectFunctionalGroups(s, 1.15).empty());
  EXPECT_EQ(core::atomGroupKinds(s, 1.15), std::vector<std::int32_t>(4, -1));
}

TEST(FunctionalGroups, CarboxylWithAClaimedNeighbourIsDropped) {
  // Carbon 1 carries two oxygens and one carbon but its carbon neighbour 0 already belongs to the
  // carboxyl anchored at 0; its oxygens are then seen by the later passes.
  const Structure s = atomsOf({{6, {0, 0, 0}},
                               {8, {-0.8, 0.9, 0}},
                               {8, {-0.8, -0.9, 0}},
                               {6, {1.5, 0, 0}},
                               {8, {2.3, 0.9, 0}},
                               {8, {2.3, -0.9, 0}},
                               {1, {2.3, 1.87, 0}}});
  const auto groups = core::detectFunctionalGroups(s, 1.15);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].kind, FunctionalGroupKind::Carboxyl);
  // Neighbours in bond-search order: the lower bin row (oxygen 2) comes first.
  EXPECT_EQ(groups[0].members, (std::vector<std::int32_t>{0, 2, 3, 1}));
  // Atom 3 was taken by the carboxyl, so the hydroxyl and the carbonyl list only what is still
  // free: oxygen 4 with hydrogen 6, and oxygen 5 alone. A group may therefore lack its carbon.
  EXPECT_EQ(groups[1], (FunctionalGroup{FunctionalGroupKind::Hydroxyl, {4, 6}}));
  EXPECT_EQ(groups[2], (FunctionalGroup{FunctionalGroupKind::Carbonyl, {5}}));
}

}  // namespace
}  // namespace tarvelo::test
