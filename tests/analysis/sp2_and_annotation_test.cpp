/*
 * Checks sp2 cluster analysis and functional group annotation on small carbon structures whose
 * answers can be worked out by hand. Tests build a frame with the fixtures, attach groups to
 * chosen carbons, run the analysis and compare per-atom arrays and cluster lists. Expected values
 * are atom indices, and added atoms go to the end of the frame, so the order of the add calls
 * decides the numbers. One randomised test instead compares the analysis with itself under a
 * shuffled atom order.
 */
#include "tarvelo/analysis/functional_group_annotation.hpp"
#include "tarvelo/analysis/sp2_cluster_percolation.hpp"

#include "analysis/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

namespace tarvelo::test {
namespace {

using core::HydroxylPair;
using core::Sp2ClusterReport;
using core::Structure;
using core::Vec3;
using Flags = std::array<bool, 3>;

TEST(Sp2Clusters, FramesWithoutSp2Carbon) {
  const Sp2ClusterReport empty = core::analyzeSp2Clusters(Structure{});
  EXPECT_TRUE(empty.clusterOf.empty());
  EXPECT_EQ(empty.largestCluster, -1);

  const Sp2ClusterReport water = core::analyzeSp2Clusters(atomsOf({{8, {0, 0, 0}}, {1, {0.96, 0, 0}}}));
  EXPECT_EQ(water.clusterOf, (std::vector<std::int32_t>{-1, -1}));
  EXPECT_TRUE(water.clusters.empty());
  // With no carbon both fractions would be 0/0; the expected result is a plain zero.
  EXPECT_EQ(water.sp2Fraction, 0.0);
  EXPECT_EQ(water.largestClusterFraction, 0.0);
  EXPECT_EQ(water.largestCluster, -1);

  // Methane-like carbon: four neighbours, no group, not sp2.
  const Structure methane =
      atomsOf({{6, {0, 0, 0}}, {1, {1.09, 0, 0}}, {1, {-1.09, 0, 0}}, {1, {0, 1.09, 0}}, {1, {0, -1.09, 0}}});
  EXPECT_TRUE(core::analyzeSp2Clusters(methane).sp2Atoms.empty());
}

TEST(Sp2Clusters, HydrogenatedFlakeIsOneCluster) {
  Structure s = coronene();
  addRimHydrogens(s);
  const Sp2ClusterReport r = core::analyzeSp2Clusters(s);
  EXPECT_EQ(r.sp2Atoms.size(), 24u);
  ASSERT_EQ(r.clusters.size(), 1u);
  // The hydrogens do not count in the denominator: 24 sp2 carbons out of 24 carbons gives 1.
  EXPECT_EQ(r.sp2Fraction, 1.0);
  EXPECT_EQ(r.largestClusterFraction, 1.0);
  EXPECT_EQ(r.percolates, (Flags{false, false, false}));
  // The 24 carbons come first and the rim hydrogens after them, so indices from 24 on belong to no
  // cluster.
  for (std::size_t a = 0; a < s.atoms.size(); ++a) EXPECT_EQ(r.clusterOf[a], a < 24 ? 0 : -1);
}

TEST(Sp2Clusters, PeriodicSheetPercolatesOnlyAlongPeriodicAxes) {
  const Sp2ClusterReport r = core::analyzeSp2Clusters(rectangularGraphene(3, 2, {true, true, false}));
  ASSERT_EQ(r.clusters.size(), 1u);
  EXPECT_EQ(r.clusters[0].percolates, (Flags{true, true, false}));
  EXPECT_EQ(r.percolates, (Flags{true, true, false}));

  Structure flat = rectangularGraphene(3, 2, {true, true, true});
  // All three axes stay marked periodic and a and b keep their lengths, yet one zero vector is
  // enough to rule out percolation along every axis.
  flat.cell.c = {0, 0, 0};  // no volume: no images, no percolation
  EXPECT_EQ(core::analyzeSp2Clusters(flat).percolates, (Flags{false, false, false}));
}

TEST(Sp2Clusters, FunctionalisedCarbonSeparatesClusters) {
  // Chain C0–C1–C2 with an epoxide on C1 only? An epoxide needs two carbons, so use a hydroxyl on
  // the middle carbon of a three-carbon chain, plus a lone carbon: clusters {0}, {2}, {6}.
  Structure s = atomsOf({{6, {0, 0, 0}}, {6, {1.42, 0, 0}}, {6, {2.84, 0, 0}}});
  // The hydroxyl takes indices 3 (O) and 4 (H), so the three carbons added next are 5, 6 and 7.
  // Carbon 1 is no longer sp2, which cuts 0 from 2; 5 is alone and 6–7 are bonded at 1.42.
  addHydroxyl(s, 1);
  s.addAtom({6, {20, 0, 0}});
  s.addAtom({6, {40, 0, 0}});
  s.addAtom({6, {41.42, 0, 0}});
  const Sp2ClusterReport r = core::analyzeSp2Clusters(s);
  EXPECT_EQ(r.sp2Atoms, (std::vector<std::int32_t>{0, 2, 5, 6, 7}));
  ASSERT_EQ(r.clusters.size(), 4u);
  EXPECT_EQ(r.clusters[0].atoms, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(r.clusters[1].atoms, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(r.clusters[3].atoms, (std::vector<std::int32_t>{6, 7}));
  EXPECT_EQ(r.largestCluster, 3);
  // The two fractions have different denominators: the largest cluster holds 2 of the 5 sp2
  // carbons, while 5 of all 6 carbons are sp2.
  EXPECT_DOUBLE_EQ(r.largestClusterFraction, 2.0 / 5.0);
  EXPECT_DOUBLE_EQ(r.sp2Fraction, 5.0 / 6.0);
  EXPECT_EQ(r.clusterOf[5], 2);
  EXPECT_EQ(r.clusterOf[1], -1);
  EXPECT_EQ(core::analyzeSp2ClustersOfTrajectory({s, Structure{}}).size(), 2u);
}

// Relabelling the atoms relabels the clusters and changes nothing else.
TEST(Sp2Clusters, RelabellingOnlyRenamesAtoms) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Odd trials use the primitive cell and even ones the rectangular cell, with some axes left
    // open: trial 3 is periodic along a only, trial 4 along b only.
    Structure s = trial % 2 ? primitiveGraphene(3 + trial, 4, {true, trial % 3 != 0, false})
                            : rectangularGraphene(2 + trial, 3, {trial % 4 != 0, true, false});
    // Taken before any group is added, so the draws below can only hit sheet carbons and not an
    // attached atom.
    const auto carbons = static_cast<int>(s.atoms.size());
    for (int g = 0; g < carbons / 4; ++g) {
      // The remainder keeps the index in range should the product round up to the carbon count. A
      // carbon can be drawn more than once.
      const int c = static_cast<int>(unit(rng) * carbons) % carbons;
      if (unit(rng) < 0.5)
        addHydroxyl(s, c, unit(rng) < 0.5 ? 1.0 : -1.0);
      else
        addCarbonyl(s, c, unit(rng) < 0.5 ? 1.0 : -1.0);
    }
    // order[k] is the original index of the atom that ends up at position k; the lookups below
    // rely on this direction.
    std::vector<std::size_t> order(s.atoms.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), rng);
    Structure relabelled = s;
    relabelled.reorderAtoms(order);
    const core::Sp2ClusterReport a = core::analyzeSp2Clusters(s);
    const core::Sp2ClusterReport b = core::analyzeSp2Clusters(relabelled);
    // Clusters as sets of the original atoms, with their flags.
    auto clustersOf = [](const core::Sp2ClusterReport& r, const std::vector<std::size_t>& original) {
      // Cluster numbers may differ between the two runs, so clusters are compared as a set, keyed
      // by their atoms.
      std::set<std::pair<std::vector<std::int32_t>, std::array<bool, 3>>> clusters;
      for (const core::Sp2Cluster& c : r.clusters) {
        std::vector<std::int32_t> atoms;
        for (std::int32_t atom : c.atoms)
          atoms.push_back(static_cast<std::int32_t>(original[static_cast<std::size_t>(atom)]));
        // Mapping back to original indices breaks the ascending order, and equal clusters must
        // give equal keys.
        std::sort(atoms.begin(), atoms.end());
        clusters.insert({atoms, c.percolates});
      }
      return clusters;
    };
    std::vector<std::size_t> identity(s.atoms.size());
    std::iota(identity.begin(), identity.end(), std::size_t{0});
    EXPECT_EQ(clustersOf(b, order), clustersOf(a, identity));
    EXPECT_EQ(b.sp2Atoms.size(), a.sp2Atoms.size());
    EXPECT_EQ(b.sp2Fraction, a.sp2Fraction);
    EXPECT_EQ(b.largestClusterFraction, a.largestClusterFraction);
    EXPECT_EQ(b.percolates, a.percolates);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::int32_t mine = b.clusterOf[k];
      const std::int32_t theirs = a.clusterOf[order[k]];
      // Must stop the test on a mismatch: a -1 on one side only would be cast to a huge index
      // below.
      ASSERT_EQ(mine == -1, theirs == -1);
      if (mine != -1) {
        EXPECT_EQ(b.clusters[static_cast<std::size_t>(mine)].atoms.size(),
                  a.clusters[static_cast<std::size_t>(theirs)].atoms.size());
      }
    }
  }
}

TEST(Annotation, NoGroupsGivesMinusOneEverywhere) {
  Structure s = benzene();
  core::annotateFunctionalGroups(s);
  for (const char* name : {"go_group", "go_group_id", "go_pair_id"})
    EXPECT_EQ(s.scalarArrays.at(name), std::vector<double>(6, -1.0)) << name;
}

TEST(Annotation, GroupsAndHydroxylPairs) {
  // The sheet has 4 × 3 cells of 4 carbons, indices 0 to 47, so the first added oxygen is 48.
  Structure s = rectangularGraphene(4, 3, {true, true, false});
  addEpoxide(s, 0, 1);       // O 48; group 0
  addHydroxyl(s, 13, 1.0);   // O 49, H 50; group 1
  addHydroxyl(s, 14, -1.0);  // O 51, H 52; group 2 (carbons 13 and 14 are bonded)
  addHydroxyl(s, 26, 1.0);   // O 53, H 54; group 3, no partner
  core::annotateFunctionalGroups(s);
  const auto& kind = s.scalarArrays.at("go_group");
  const auto& id = s.scalarArrays.at("go_group_id");
  const auto& pair = s.scalarArrays.at("go_pair_id");
  EXPECT_EQ(kind[48], 0.0);
  EXPECT_EQ(kind[0], 0.0);
  EXPECT_EQ(id[0], id[48]);
  EXPECT_EQ(id[1], id[48]);
  // Carbon, oxygen and hydrogen of both hydroxyls carry the same pair number. It counts pairs, not
  // groups: groups 1 and 2 form pair 0.
  for (int a : {13, 49, 50, 14, 51, 52}) {
    EXPECT_EQ(kind[static_cast<std::size_t>(a)], 1.0);
    EXPECT_EQ(pair[static_cast<std::size_t>(a)], 0.0) << a;
  }
  EXPECT_EQ(pair[53], -1.0);
  EXPECT_EQ(pair[48], -1.0);
  EXPECT_EQ(kind[2], -1.0);
}

TEST(Annotation, HydroxylPairingRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> hydroxyls;  // carbon, side
    // Positions in the detected group list, not atom indices. In the last case carbon 14 is bonded
    // to 13 and 15 and has both on the opposite face, yet one pair is expected: a hydroxyl joins
    // at most one.
    std::vector<HydroxylPair> pairs;
  };
  // Carbons 13, 14 and 15 form a chain 13–14–15 in the rectangular cell (basis atoms 1, 2, 3).
  const Case cases[] = {
      {"opposite faces on a bond", {{13, 1.0}, {14, -1.0}}, {{0, 1}}},
      {"same face", {{13, 1.0}, {14, 1.0}}, {}},
      {"carbons not bonded", {{13, 1.0}, {15, -1.0}}, {}},
      {"single hydroxyl", {{13, 1.0}}, {}},
      {"earlier partner wins", {{14, 1.0}, {13, -1.0}, {15, -1.0}}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Structure s = rectangularGraphene(4, 3, {true, true, false});
    // Oxygens leaning away from each other along the 13–14–15 chain (along y), so that
    // same-face oxygens on bonded carbons are not bonded themselves.
    for (const auto& [carbon, side] : c.hydroxyls) addHydroxyl(s, carbon, side, {0, 0.4 * (carbon - 14), 0});
    const auto groups = core::detectFunctionalGroups(s, 1.15);
    // Checked before the pairs, since the cases that expect no pair would also pass if the
    // hydroxyls had not been detected at all.
    ASSERT_EQ(groups.size(), c.hydroxyls.size());
    EXPECT_EQ(core::pairHydroxylGroups(s, groups), c.pairs);
  }
}

}  // namespace
}  // namespace tarvelo::test
