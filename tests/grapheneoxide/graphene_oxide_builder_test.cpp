/*
 * Runs buildGrapheneOxide in its three placement modes on flakes and periodic sheets, and checks
 * the returned structure against its label arrays and the optional report. The helpers sheet and
 * flake supply base options with a fixed seed, and each test then sets coverages, weights or a
 * target. expectConsistent recounts the atoms and ties them to the numbers of placed groups,
 * whatever the mode. Shortfalls do not throw but appear as warning text, which is compared word
 * for word, so changing a message means changing these tests too.
 */
#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"
#include "tarvelo/grapheneoxide/substrate_sites.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The text begins with a full stop because it closes a list such as "epoxide: placed 3 of 16;
// hydroxyl: placed 5 of 32". It appears once, however many kinds fell short.
const std::string sitesRanOut =
    ". Sites ran out — epoxides need a bonded pair of unfunctionalized basal carbons, and every group "
    "permanently "
    "consumes the carbons it occupies. Lower the coverages, or enlarge the sheet / flake.";
// This message can be the whole warning or follow another one, so it has no leading separator of
// its own.
const std::string edgeChemistry =
    "Carboxyl and carbonyl are EDGE chemistry, and a periodic sheet has no edges — none were placed. Choose "
    "the "
    "nanoflake base to use them.";

// The sheet repeats its cell a by b times with two carbons in each, so 4 by 4 gives 32 carbons,
// and none of them is an edge carbon.
GrapheneOxideOptions sheet(std::int32_t a, std::int32_t b, PlacementMode mode, std::uint32_t seed = 1) {
  GrapheneOxideOptions options;
  options.nanoflake = false;
  options.repeatsA = a;
  options.repeatsB = b;
  options.vacuum = 7.5;
  options.placementMode = mode;
  options.seed = seed;
  return options;
}

// A flake of index m has 6m² carbons, 6m of them on the edge. Index 5 gives 150, split into 120
// basal and 30 edge carbons, and index 1 has no basal carbon at all.
GrapheneOxideOptions flake(std::int32_t m, PlacementMode mode, std::uint32_t seed = 1) {
  GrapheneOxideOptions options;
  options.nanoflake = true;
  options.flakeIndex = m;
  options.vacuum = 7.5;
  options.placementMode = mode;
  options.seed = seed;
  return options;
}

// The result refers into the structure, which must outlive it, so do not pass a temporary and keep
// the reference. A missing name throws through at().
const std::vector<double>& labels(const Structure& structure, const std::string& name) {
  return structure.scalarArrays.at(name);
}

// The labels and counts agree with the atoms, whatever the mode.
void expectConsistent(const Structure& structure, const GrapheneOxideReport& report) {
  const std::size_t n = structure.atoms.size();
  // The array sizes are asserted before the loop indexes them. In a helper, a failed ASSERT ends
  // only the helper, and the calling test goes on.
  ASSERT_TRUE(hasGrapheneOxideLabels(structure));
  for (const char* name : {"edge", "go_group", "go_group_id", "go_pair_id"})
    ASSERT_EQ(labels(structure, name).size(), n);
  std::int32_t carbons = 0, oxygens = 0, hydrogens = 0, bound = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int z = structure.atoms[i].atomicNumber;
    carbons += z == 6;
    oxygens += z == 8;
    hydrogens += z == 1;
    // Substrate carbons come first and added atoms follow. Only substrate atoms count as bound,
    // because the added atoms of a group can carry labels too and would be counted again. A
    // carboxyl also adds a carbon of its own, so a carbon is not always substrate.
    if (i < static_cast<std::size_t>(report.substrateAtoms)) {
      EXPECT_EQ(z, 6);
      bound += labels(structure, "go_group")[i] >= 0;
    } else {
      EXPECT_EQ(labels(structure, "edge")[i], 0.0);
    }
    // This holds in one direction only: an atom in a group may still have pair number -1, as an
    // epoxide does.
    if (labels(structure, "go_group")[i] < 0) {
      EXPECT_EQ(labels(structure, "go_group_id")[i], -1.0);
      EXPECT_EQ(labels(structure, "go_pair_id")[i], -1.0);
    }
  }
  EXPECT_EQ(report.carbonAtoms, carbons);
  EXPECT_EQ(report.oxygenAtoms, oxygens);
  EXPECT_EQ(report.hydrogenAtoms, hydrogens);
  EXPECT_EQ(report.functionalizedCarbons, bound);
  // The placed counts are ordered epoxide, hydroxyl, carboxyl, carbonyl. An epoxide takes two
  // carbons and a carboxyl brings two oxygens. With 15, 12, 9 and 6 placed on 150 carbons, 30 + 12
  // + 9 + 6 = 57 are bound, there are 15 + 12 + 18 + 6 = 51 oxygens, and the carbons total 159.
  EXPECT_EQ(bound, 2 * report.placed[0] + report.placed[1] + report.placed[2] + report.placed[3]);
  EXPECT_EQ(oxygens, report.placed[0] + report.placed[1] + 2 * report.placed[2] + report.placed[3]);
  EXPECT_EQ(carbons, report.substrateAtoms + report.placed[2]);
}

TEST(GrapheneOxideBuilder, SameOptionsSameResultWithOrWithoutReport) {
  GrapheneOxideOptions options = flake(6, PlacementMode::KindCoverage, 99);
  // All four kinds, both faces and edge caps are switched on so that a change in any of these
  // steps between runs can show in the atoms.
  options.kindCoverage = {0.3, 0.2, 0.3, 0.3};
  options.bothFaces = true;
  options.hydrogenateEdges = true;
  GrapheneOxideReport first, second;
  const Structure a = buildGrapheneOxide(options, &first);
  const Structure b = buildGrapheneOxide(options, &second);
  // Leaving out the report must not alter the random draws, or the same seed would give another
  // structure.
  const Structure c = buildGrapheneOxide(options);
  EXPECT_EQ(a.atoms, b.atoms);
  EXPECT_EQ(a.atoms, c.atoms);
  EXPECT_EQ(a.scalarArrays, c.scalarArrays);
  EXPECT_EQ(a.cell, c.cell);
  EXPECT_EQ(first.placed, second.placed);
  EXPECT_EQ(first.warnings, second.warnings);
  expectConsistent(a, first);
  options.seed = 100;
  EXPECT_NE(buildGrapheneOxide(options).atoms, a.atoms);
}

TEST(GrapheneOxideBuilder, LabelsOfAFlake) {
  GrapheneOxideOptions options = flake(4, PlacementMode::KindCoverage, 5);
  options.kindCoverage = {0.2, 0.2, 0.3, 0.2};
  options.hydrogenateEdges = true;
  options.hydroxylPairs = true;
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(options, &report);
  expectConsistent(structure, report);
  // The substrate is rebuilt from the same options to get its edge flags. They can be compared by
  // index because the substrate atoms keep their places at the front of the structure.
  const SubstrateSites sites = buildSubstrateSites(options);
  const auto& edge = labels(structure, "edge");
  const auto& group = labels(structure, "go_group");
  const auto& pair = labels(structure, "go_pair_id");
  for (std::size_t i = 0; i < sites.isEdge.size(); ++i) EXPECT_EQ(edge[i], sites.isEdge[i]);
  // Every free edge carbon is capped, and the caps carry no group labels.
  std::int32_t freeEdge = 0;
  for (std::size_t i = 0; i < sites.isEdge.size(); ++i) freeEdge += sites.isEdge[i] != 0 && group[i] < 0;
  EXPECT_EQ(report.edgeHydrogens, freeEdge);
  // The caps are appended last, so the final freeEdge atoms must all be hydrogens without a group.
  for (std::size_t i = structure.atoms.size() - static_cast<std::size_t>(freeEdge);
       i < structure.atoms.size(); ++i) {
    EXPECT_EQ(structure.atoms[i].atomicNumber, 1);
    EXPECT_EQ(group[i], -1.0);
  }
  // Hydroxyls come in pairs: each pair number labels two carbons and four atoms.
  std::map<double, int> pairMembers;
  for (double p : pair) {
    // -1 means no pair. The labels are stored as doubles, but whole numbers of this size are exact
    // and work as map keys.
    if (p >= 0) ++pairMembers[p];
  }
  EXPECT_EQ(static_cast<std::int32_t>(pairMembers.size()) * 2, report.placed[1]);
  // Six members are two carbons, two oxygens and two hydrogens. The count of pairs times two,
  // checked just before, shows that no hydroxyl was placed alone.
  for (const auto& [id, members] : pairMembers) EXPECT_EQ(members, 6);
  // The flake is boxed: all pbc off and a margin of V on each side.
  EXPECT_EQ(structure.cell.pbc, (std::array<bool, 3>{false, false, false}));
  double lowest = 1e9;
  for (const Atom& atom : structure.atoms) lowest = std::min(lowest, atom.position.z);
  EXPECT_DOUBLE_EQ(lowest, 7.5);
  // The labels come from the oxide builder, so a bare substrate made from the same options must
  // not pass for graphene oxide.
  EXPECT_FALSE(hasGrapheneOxideLabels(buildSubstrate(options)));
}

TEST(GrapheneOxideBuilder, PristineSheetKeepsItsCell) {
  GrapheneOxideReport report;
  // The coverages are left at their defaults, which place nothing. The label arrays exist all the
  // same and hold -1 throughout.
  const GrapheneOxideOptions options = sheet(3, 3, PlacementMode::KindCoverage);
  const Structure structure = buildGrapheneOxide(options, &report);
  EXPECT_EQ(structure.atoms.size(), 18u);
  EXPECT_EQ(structure.cell, buildSubstrateSites(options).structure.cell);
  for (const double g : labels(structure, "go_group")) EXPECT_EQ(g, -1.0);
  EXPECT_EQ(report.warnings, "");
  EXPECT_TRUE(report.targetReached);
  // Without oxygen the ratio is reported as 0.0 rather than divided by zero. targetReached is true
  // here, although this mode has no target.
  EXPECT_EQ(carbonOxygenRatio(report), (std::pair<std::int32_t, double>{0, 0.0}));
}

TEST(GrapheneOxideBuilder, KindCoverageRequests) {
  GrapheneOxideOptions benzene = flake(1, PlacementMode::KindCoverage);
  // Half of zero basal carbons is zero hydroxyls. A request of zero that is met in full gives no
  // warning, even though a coverage was set.
  benzene.kindCoverage = {0.0, 0.5, 0.0, 0.0};
  GrapheneOxideReport report;
  buildGrapheneOxide(benzene, &report);
  EXPECT_EQ(report.requested, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(report.placed, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(report.warnings, "");

  GrapheneOxideOptions options = flake(5, PlacementMode::KindCoverage, 3);
  options.kindCoverage = {0.25, 0.1, 0.3, 0.2};  // 120 basal and 30 edge carbons
  buildGrapheneOxide(options, &report);
  EXPECT_EQ(report.basalCarbons, 120);
  EXPECT_EQ(report.edgeCarbons, 30);
  // Basal kinds are fractions of the 120 basal carbons and edge kinds of the 30 edge carbons. For
  // epoxides 0.25 x 120 = 30 carbons, two for each group, gives 15; the others are 12, 9 and 6.
  EXPECT_EQ(report.requested, (std::array<std::int32_t, 4>{15, 12, 9, 6}));
  EXPECT_EQ(report.placed, report.requested);
  EXPECT_EQ(report.warnings, "");
  // The fields that belong to the other two modes stay at zero.
  EXPECT_EQ(report.targetRatio, 0.0);
  EXPECT_EQ(report.rimRequested, 0);
}

TEST(GrapheneOxideBuilder, KindCoverageShortfallAndEdgeChemistryOnSheet) {
  GrapheneOxideOptions options = sheet(4, 4, PlacementMode::KindCoverage, 8);
  options.kindCoverage = {1.0, 1.0, 0.3, 0.0};
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(options, &report);
  expectConsistent(structure, report);
  // Full coverage of 32 carbons is 16 epoxides or 32 hydroxyls, and both together would need twice
  // the carbons there are. The carboxyl request is zero because a sheet has no edge carbons.
  EXPECT_EQ(report.requested, (std::array<std::int32_t, 4>{16, 32, 0, 0}));
  // The expected text names both kinds, which is right only if both fell short, so the test stops
  // here otherwise.
  ASSERT_LT(report.placed[0], 16);
  ASSERT_LT(report.placed[1], 32);
  const std::string expected = "epoxide: placed " + std::to_string(report.placed[0]) +
                               " of 16; hydroxyl: placed " + std::to_string(report.placed[1]) + " of 32" +
                               sitesRanOut + " " + edgeChemistry;
  EXPECT_EQ(report.warnings, expected);

  GrapheneOxideOptions carboxylOnly = sheet(4, 4, PlacementMode::KindCoverage);
  carboxylOnly.kindCoverage = {0.0, 0.0, 0.3, 0.0};
  buildGrapheneOxide(carboxylOnly, &report);
  // The request is zero and nothing counts as a shortfall, yet the edge message appears: it
  // follows from the coverage that was set, not from the number requested.
  EXPECT_EQ(report.warnings, edgeChemistry);
}

TEST(GrapheneOxideBuilder, HydroxylPairsMayOvershootByOne) {
  GrapheneOxideOptions options = sheet(10, 10, PlacementMode::KindCoverage, 21);
  // Pairs add two at a time, so the count goes from 8 to 10 and passes 9. Going over the request
  // is not a shortfall and gives no warning.
  options.kindCoverage = {0.0, 0.045, 0.0, 0.0};  // 9 of 200 basal carbons; pairs give 10
  options.hydroxylPairs = true;
  GrapheneOxideReport report;
  buildGrapheneOxide(options, &report);
  EXPECT_EQ(report.requested[1], 9);
  EXPECT_EQ(report.placed[1], 10);
  EXPECT_EQ(report.warnings, "");
}

TEST(GrapheneOxideBuilder, EdgeGroupsOnEveryRimCarbonLeaveNoCaps) {
  GrapheneOxideOptions options = flake(1, PlacementMode::KindCoverage);
  // Benzene has six carbons, all on the edge. Each takes a carbonyl, so the capping step finds no
  // free edge carbon and the structure has 6 carbons and 6 oxygens.
  options.kindCoverage = {0.0, 0.0, 0.0, 1.0};
  options.hydrogenateEdges = true;
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(options, &report);
  EXPECT_EQ(report.placed[3], 6);
  EXPECT_EQ(report.edgeHydrogens, 0);
  EXPECT_EQ(report.hydrogenAtoms, 0);
  EXPECT_EQ(structure.atoms.size(), 12u);
  expectConsistent(structure, report);
}

TEST(GrapheneOxideBuilder, TargetRatioApproachesTheTarget) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    GrapheneOxideOptions options = sheet(12, 12, PlacementMode::TargetRatio, seed);
    options.ratioWeights = {1.0, 1.0, 0.0, 0.0};
    options.targetRatio = 4.0;
    options.basalOxygenShare = 1.0;
    GrapheneOxideReport report;
    const Structure structure = buildGrapheneOxide(options, &report);
    expectConsistent(structure, report);
    EXPECT_TRUE(report.targetReached);
    EXPECT_EQ(report.targetRatio, 4.0);
    EXPECT_EQ(report.warnings, "");
    const auto [oxygens, ratio] = carbonOxygenRatio(report);
    EXPECT_EQ(oxygens, report.oxygenAtoms);
    // Greedy steps stop as soon as one more oxygen would not bring the ratio closer.
    EXPECT_NEAR(ratio, 4.0, 0.1);
  }
}

TEST(GrapheneOxideBuilder, TargetRatioOnAFlakeSplitsBasalAndEdge) {
  GrapheneOxideOptions options = flake(8, PlacementMode::TargetRatio, 4);
  options.ratioWeights = {1.0, 1.0, 1.0, 1.0};
  options.targetRatio = 6.0;
  options.basalOxygenShare = 0.7;
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(options, &report);
  expectConsistent(structure, report);
  EXPECT_TRUE(report.targetReached);
  const double basal = report.placed[0] + report.placed[1];
  // The share is measured in oxygens, not groups, so a carboxyl counts twice.
  const double edge = 2.0 * report.placed[2] + report.placed[3];
  EXPECT_NEAR(basal / (basal + edge), 0.7, 0.05);
  // This mode works towards a ratio, so there is no number requested for each kind and the array
  // stays zero.
  EXPECT_EQ(report.requested, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
}

TEST(GrapheneOxideBuilder, TargetRatioWithNothingToPlace) {
  GrapheneOxideOptions options = sheet(4, 4, PlacementMode::TargetRatio);
  // The weights are left at their defaults, so no kind can be chosen. With no oxygen there is no
  // ratio to print, and the message says "pristine carbon" instead of a number.
  options.targetRatio = 2.0;
  GrapheneOxideReport report;
  buildGrapheneOxide(options, &report);
  EXPECT_FALSE(report.targetReached);
  EXPECT_EQ(report.oxygenAtoms, 0);
  EXPECT_EQ(report.warnings,
            "Target C/O 2.00 was not reached: the structure came out at pristine carbon, with no group "
            "placeable at "
            "all. Enable more groups, or use a larger substrate — a nanoflake has only 6m edge carbons, "
            "which caps how "
            "much edge chemistry it can carry.");

  // Edge chemistry only, on a sheet: nothing can be placed, and the edge message follows.
  options.ratioWeights = {0.0, 0.0, 1.0, 0.0};
  buildGrapheneOxide(options, &report);
  EXPECT_FALSE(report.targetReached);
  // Only the end of the warning is compared, which shows that the edge message comes after the one
  // about the target.
  EXPECT_EQ(report.warnings.substr(report.warnings.size() - edgeChemistry.size()), edgeChemistry);
}

TEST(GrapheneOxideBuilder, TargetRatioMissedOnASmallFlake) {
  GrapheneOxideOptions options = flake(2, PlacementMode::TargetRatio, 12);
  options.ratioWeights = {0.0, 0.0, 0.0, 1.0};
  options.targetRatio = 1.0;
  options.basalOxygenShare = 0.0;
  GrapheneOxideReport report;
  buildGrapheneOxide(options, &report);
  EXPECT_FALSE(report.targetReached);
  // Index 2 has 24 carbons and 12 edge sites, and with carbonyls only the rim is full at 12
  // oxygens. The ratio then is 24 / 12 = 2.00, so a target of 1 cannot be met. Searching backwards
  // from position 0 tests that the warning starts with the given text.
  EXPECT_EQ(report.placed[3], 12);
  EXPECT_EQ(
      report.warnings.rfind("Target C/O 1.00 was not reached: the structure came out at 2.00. Enable", 0),
      0u);
}

TEST(GrapheneOxideBuilder, TargetRatioBelowMinimumWorksTowardsMinimum) {
  // A small, a negative and a NaN target all become 0.05. That is out of reach too: 18 carbons
  // hold at most nine epoxides, a ratio of 2, so each run ends with the warning, which names the
  // raised target.
  for (const double target : {0.01, -4.0, nan}) {
    GrapheneOxideOptions options = sheet(3, 3, PlacementMode::TargetRatio);
    options.ratioWeights = {1.0, 0.0, 0.0, 0.0};
    options.targetRatio = target;
    GrapheneOxideReport report;
    buildGrapheneOxide(options, &report);
    EXPECT_EQ(report.targetRatio, 0.05);
    EXPECT_FALSE(report.targetReached);
    EXPECT_EQ(report.warnings.rfind("Target C/O 0.05 was not reached", 0), 0u);
  }
}

// The target is written in full, however large, as printf's %.2f writes it.
TEST(GrapheneOxideBuilder, TargetRatioMessageWritesTheWholeTarget) {
  for (const double target : {2.0, 123456789012345678901234567890.0, 1e100, 1.7976931348623157e308}) {
    GrapheneOxideOptions options = sheet(2, 2, PlacementMode::TargetRatio);
    options.targetRatio = target;
    GrapheneOxideReport report;
    buildGrapheneOxide(options, &report);
    // The largest double has 309 digits before the point, so with the point and two decimals it
    // needs 312 characters. The buffer of 400 keeps snprintf from cutting the expected text.
    std::vector<char> text(400);
    std::snprintf(text.data(), text.size(), "%.2f", target);
    EXPECT_EQ(report.warnings.rfind("Target C/O " + std::string(text.data()) +
                                        " was not reached: the structure came out at pristine carbon",
                                    0),
              0u)
        << report.warnings;
  }
}

// Hydroxyls on 20 % of the carbons after epoxides on 30 %, both faces: a crowded placement in which
// many free sites fail.
GrapheneOxideOptions crowdedSheet(std::int32_t a, std::int32_t b, bool removeBlockedSites) {
  // The rectangular cell holds four carbons, not two, so 50 by 50 gives 10000 and 250 by 100 gives
  // 100000. At these coverages half of the carbons end up taken: 30 % by epoxides and 20 % by
  // hydroxyls.
  GrapheneOxideOptions options = sheet(a, b, PlacementMode::KindCoverage, 5);
  options.rectangularCell = true;
  options.kindCoverage = {0.3, 0.2, 0.0, 0.0};
  options.bothFaces = true;
  options.removeBlockedSites = removeBlockedSites;
  return options;
}

// By default the failed sites that stay at the front of the lists make a call give up, so a
// large sheet falls short; this placement is kept so that a seed gives the same atoms as before.
TEST(GrapheneOxideBuilder, KindCoverageByDefaultFallsShortOnLargeSheets) {
  GrapheneOxideReport report;
  buildGrapheneOxide(crowdedSheet(50, 50, false), &report);
  EXPECT_EQ(report.requested[1], 2000);
  // This exact count depends on the order of the random draws. A change that draws once more or
  // once less, even if the result is just as valid, will move it. The warning starts with
  // hydroxyl, so the epoxides were all placed.
  EXPECT_EQ(report.placed[1], 1848);
  EXPECT_EQ(report.warnings.rfind("hydroxyl: placed 1848 of 2000" + sitesRanOut, 0), 0u) << report.warnings;
}

TEST(GrapheneOxideBuilder, RemovingBlockedSitesReachesTheCoverageOnLargeSheets) {
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(crowdedSheet(250, 100, true), &report);
  // The requests below are derived from this size: 0.3 x 100000 / 2 = 15000 epoxides and 0.2 x
  // 100000 = 20000 hydroxyls.
  ASSERT_EQ(report.substrateAtoms, 100000);
  EXPECT_EQ(report.requested, (std::array<std::int32_t, 4>{15000, 20000, 0, 0}));
  EXPECT_EQ(report.placed, report.requested);
  EXPECT_EQ(report.warnings, "");
  expectConsistent(structure, report);

  // A seed still gives one structure.
  GrapheneOxideReport again;
  EXPECT_EQ(buildGrapheneOxide(crowdedSheet(250, 100, true), &again).atoms, structure.atoms);
}

// When sites truly run out, the option explains the shortfall with the same warning.
TEST(GrapheneOxideBuilder, RemovingBlockedSitesStillWarnsWhenSitesRunOut) {
  GrapheneOxideOptions options = sheet(6, 6, PlacementMode::KindCoverage, 3);
  // On 72 carbons this asks for 36 epoxides and 72 hydroxyls, which together need 144 carbons.
  // Some must fail however the sites are searched.
  options.kindCoverage = {1.0, 1.0, 0.0, 0.0};
  options.removeBlockedSites = true;
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(options, &report);
  EXPECT_LT(report.placed[0], report.requested[0]);
  EXPECT_LT(report.placed[1], report.requested[1]);
  EXPECT_EQ(report.warnings, "epoxide: placed " + std::to_string(report.placed[0]) + " of " +
                                 std::to_string(report.requested[0]) + "; hydroxyl: placed " +
                                 std::to_string(report.placed[1]) + " of " +
                                 std::to_string(report.requested[1]) + sitesRanOut);
  expectConsistent(structure, report);
}

TEST(GrapheneOxideBuilder, OxygenBudgetRequests) {
  GrapheneOxideOptions options = flake(2, PlacementMode::OxygenBudget, 2);
  GrapheneOxideReport report;
  // 0.01 of 12 edge carbons is 0.12, yet one group is requested: a small positive coverage is not
  // rounded down to nothing.
  options.rimCoverage = 0.01;
  buildGrapheneOxide(options, &report);
  EXPECT_EQ(report.rimRequested, 1);
  EXPECT_EQ(report.rimPlaced, 1);
  // Coverages above 1 are clamped, so 5 asks for all 12 edge carbons. A carboxyl share of zero
  // makes every group a carbonyl, and these fit side by side all round the rim.
  options.rimCoverage = 5;
  options.rimCarboxylShare = 0.0;
  buildGrapheneOxide(options, &report);
  EXPECT_EQ(report.rimRequested, 12);
  EXPECT_EQ(report.rimPlaced, 12);
  EXPECT_EQ(report.placed[3], 12);
  // NaN has to be handled like zero and negative values, as it compares false with everything and
  // slips past a simple range check.
  for (const double rim : {0.0, -1.0, nan}) {
    options.rimCoverage = rim;
    buildGrapheneOxide(options, &report);
    EXPECT_EQ(report.rimRequested, 0);
  }

  GrapheneOxideOptions basal = sheet(10, 10, PlacementMode::OxygenBudget, 7);
  basal.basalCoverage = 0.8;
  basal.basalHydroxylShare = 0.0;  // epoxides only: 100 of them would need a perfect matching
  const Structure structure = buildGrapheneOxide(basal, &report);
  expectConsistent(structure, report);
  // The request stops at half of the 200 basal carbons, not at 0.8 x 200 = 160.
  EXPECT_EQ(report.basalRequested, 100);
  EXPECT_EQ(report.basalPlaced, report.placed[0] + report.placed[1]);
  EXPECT_LT(report.basalPlaced, 100);
  EXPECT_EQ(report.warnings,
            "The basal plane took " + std::to_string(report.basalPlaced) +
                " of the 100 oxygens requested: the sheet ran out of room. Epoxides need a bonded pair "
                "of free basal carbons, and every group permanently consumes the carbons it occupies.");
}

TEST(GrapheneOxideBuilder, OxygenBudgetShortfallOnBothRimAndBasalPlane) {
  GrapheneOxideOptions options = flake(3, PlacementMode::OxygenBudget, 31);
  options.rimCoverage = 1.0;
  options.rimCarboxylShare = 1.0;  // carboxyls only: bulky, so the rim fills up early
  options.basalCoverage = 0.5;
  options.basalHydroxylShare = 0.0;
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(options, &report);
  expectConsistent(structure, report);
  // Index 3 has 6 x 3 = 18 edge carbons, so a coverage of 1 asks for 18 groups.
  EXPECT_EQ(report.rimRequested, 18);
  ASSERT_LT(report.rimPlaced, 18);
  EXPECT_EQ(report.placed[2], report.rimPlaced);
  EXPECT_EQ(report.placed[3], 0);
  ASSERT_LT(report.basalPlaced, report.basalRequested);
  // When both parts fall short, the basal sentence comes first and the rim sentence follows after
  // a space.
  EXPECT_EQ(
      report.warnings,
      "The basal plane took " + std::to_string(report.basalPlaced) + " of the " +
          std::to_string(report.basalRequested) +
          " oxygens requested: the sheet ran out of room. Epoxides need a bonded pair of free basal carbons, "
          "and "
          "every group permanently consumes the carbons it occupies. The rim took " +
          std::to_string(report.rimPlaced) +
          " of the 18 groups requested — a flake has only 6m edge carbons, and carboxyls are bulky enough to "
          "block their neighbours.");

  GrapheneOxideOptions onSheet = sheet(3, 3, PlacementMode::OxygenBudget);
  onSheet.rimCoverage = 0.5;
  buildGrapheneOxide(onSheet, &report);
  // A sheet has no rim to fall short on, so only the edge message is given and the rim sentence is
  // absent.
  EXPECT_EQ(report.warnings, edgeChemistry);
}

TEST(GrapheneOxideBuilder, OddValuesOfUnsettledFieldsCountAsZeroOrClamp) {
  GrapheneOxideOptions options = flake(5, PlacementMode::KindCoverage, 17);
  options.kindCoverage = {nan, inf, -inf, nan};
  GrapheneOxideReport report;
  buildGrapheneOxide(options, &report);
  // NaN and minus infinity count as 0, and plus infinity as 1, which asks for a hydroxyl on each
  // of the 120 basal carbons.
  EXPECT_EQ(report.requested, (std::array<std::int32_t, 4>{0, 120, 0, 0}));

  GrapheneOxideOptions budget = flake(5, PlacementMode::OxygenBudget, 17);
  budget.basalCoverage = inf;
  budget.rimCoverage = inf;
  budget.rimCarboxylShare = nan;
  budget.basalHydroxylShare = inf;
  const Structure structure = buildGrapheneOxide(budget, &report);
  expectConsistent(structure, report);
  // Infinite coverages are clamped before they are turned into counts. The basal request again
  // stops at half, 60 of 120, although hydroxyls need only one carbon each, and the rim request at
  // all 30 edge carbons.
  EXPECT_EQ(report.basalRequested, 60);
  EXPECT_EQ(report.rimRequested, 30);
  EXPECT_EQ(report.placed[0], 0);  // hydroxyl share 1
  EXPECT_EQ(report.placed[2], 0);  // carboxyl share 0
  budget.basalCoverage = nan;
  buildGrapheneOxide(budget, &report);
  EXPECT_EQ(report.basalRequested, 0);

  GrapheneOxideOptions ratio = flake(6, PlacementMode::TargetRatio, 17);
  // Adding 1e308 twice exceeds the largest double, so a plain sum of the weights would be
  // infinite. Both edge kinds must still be drawn, which the counts below confirm.
  ratio.ratioWeights = {nan, inf, 1e308, 1e308};
  ratio.basalOxygenShare = nan;  // 0: only edge kinds are offered
  ratio.targetRatio = 3.0;
  buildGrapheneOxide(ratio, &report);
  EXPECT_EQ(report.placed[0] + report.placed[1], 0);
  EXPECT_GT(report.placed[2], 0);
  EXPECT_GT(report.placed[3], 0);
  ratio.basalOxygenShare = 1.0;  // only basal kinds: the NaN weight never takes part
  buildGrapheneOxide(ratio, &report);
  EXPECT_EQ(report.placed[0], 0);
  // An infinite weight still lets hydroxyls be placed, while the NaN weight of the epoxides counts
  // as nothing.
  EXPECT_GT(report.placed[1], 0);
  ratio.targetRatio = inf;  // no step can bring the ratio closer to an infinite target
  buildGrapheneOxide(ratio, &report);
  EXPECT_EQ(report.oxygenAtoms, 0);
}

TEST(GrapheneOxideBuilder, UnknownPlacementModeThrows) {
  // The cast gives a mode that no enumerator names, as could happen with a number read from
  // outside.
  GrapheneOxideOptions options = sheet(2, 2, static_cast<PlacementMode>(3));
  GrapheneOxideReport report;
  // The marker shows that the mode is checked before the report is touched, so a caller's earlier
  // report survives the exception. FAIL returns from the test without throwing, so the handler
  // below does not swallow it.
  report.warnings = "untouched";
  try {
    buildGrapheneOxide(options, &report);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(
        error.what(),
        "The placement mode 3 is not one of 0 (kind coverage), 1 (target ratio) or 2 (oxygen budget).");
  }
  EXPECT_EQ(report.warnings, "untouched");
}

TEST(GrapheneOxideBuilder, ExtremeSubstrateRequests) {
  // This asks for about 9.2e18 carbons. The builder must refuse with an exception instead of
  // trying to allocate them.
  GrapheneOxideOptions huge = sheet(2147483647, 2147483647, PlacementMode::TargetRatio);
  EXPECT_THROW(buildGrapheneOxide(huge), std::runtime_error);
  GrapheneOxideOptions infiniteVacuum = flake(3, PlacementMode::KindCoverage);
  infiniteVacuum.vacuum = inf;
  EXPECT_THROW(buildGrapheneOxide(infiniteVacuum), std::runtime_error);
  // Out-of-range flake indices, negative repeats and vacuum clamp instead.
  GrapheneOxideOptions small = sheet(-5, 0, PlacementMode::OxygenBudget);
  small.vacuum = -3.0;
  small.basalCoverage = 0.5;
  GrapheneOxideReport report;
  const Structure structure = buildGrapheneOxide(small, &report);
  EXPECT_EQ(report.substrateAtoms, 2);
  EXPECT_EQ(structure.cell.c, (Vec3{0, 0, 2.0}));
  GrapheneOxideOptions bigFlake = flake(1000, PlacementMode::KindCoverage);
  buildGrapheneOxide(bigFlake, &report);
  // 864 is 6 x 12², so an index of 1000 is cut to 12.
  EXPECT_EQ(report.substrateAtoms, 864);
}

}  // namespace
}  // namespace tarvelo::test
