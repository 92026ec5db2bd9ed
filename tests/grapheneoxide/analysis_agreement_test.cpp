// The analysis must recognise what the builder placed: the same group kind on every atom, the
// same atoms grouped together, and (for hydroxyl pairs) the same pairs, on sheets and flakes, in
// every target mode.

#include "tarvelo/analysis/functional_group_annotation.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

struct Case {
  std::string name;
  GrapheneOxideOptions options;
};

// Sets the coverage, ratio and share targets together, so a case can switch the mode without
// touching them. kindCoverage has one entry per group kind.
GrapheneOxideOptions baseOptions(PlacementMode mode, std::uint32_t seed) {
  GrapheneOxideOptions options;
  options.vacuum = 8.0;
  options.placementMode = mode;
  options.seed = seed;
  options.kindCoverage = {0.15, 0.2, 0.35, 0.35};
  options.ratioWeights = {1.0, 1.0, 1.0, 1.0};
  options.targetRatio = 3.0;
  options.basalOxygenShare = 0.7;
  options.basalCoverage = 0.25;
  options.rimCoverage = 0.7;
  options.rimCarboxylShare = 0.5;
  options.basalHydroxylShare = 0.5;
  return options;
}

// Crosses 3 modes, 3 seeds, pairs on or off and one or both faces, 36 combinations, each as a
// sheet and as a flake: 72 cases. The seed varies the shape too: seed 2 gets the rectangular cell,
// seed 3 a flake without edge hydrogens, and the flake index runs from 5 to 7.
std::vector<Case> cases() {
  std::vector<Case> all;
  // The order must match the values of PlacementMode, which are cast from the same index;
  // otherwise a failure would name the wrong mode.
  const char* modeNames[] = {"coverage", "ratio", "budget"};
  for (int mode = 0; mode < 3; ++mode) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      for (const bool pairs : {false, true}) {
        for (const bool bothFaces : {false, true}) {
          const std::string tag = std::string(modeNames[mode]) + " seed " + std::to_string(seed) +
                                  (pairs ? " pairs" : "") + (bothFaces ? " both faces" : "");
          GrapheneOxideOptions sheet = baseOptions(static_cast<PlacementMode>(mode), seed);
          sheet.nanoflake = false;
          sheet.repeatsA = 8;
          sheet.repeatsB = 7;
          sheet.rectangularCell = seed == 2;
          sheet.hydroxylPairs = pairs;
          sheet.bothFaces = bothFaces;
          all.push_back({"sheet " + tag, sheet});
          GrapheneOxideOptions flake = baseOptions(static_cast<PlacementMode>(mode), seed);
          flake.nanoflake = true;
          flake.flakeIndex = 4 + static_cast<std::int32_t>(seed);
          flake.hydrogenateEdges = seed != 3;
          flake.hydroxylPairs = pairs;
          flake.bothFaces = bothFaces;
          all.push_back({"flake " + tag, flake});
        }
      }
    }
  }
  return all;
}

// True when the two labellings group the atoms alike: equal labels on one side exactly where
// there are equal labels on the other, and −1 on the same atoms.
bool samePartition(const std::vector<double>& left, const std::vector<double>& right, std::string& why) {
  // Label values may differ, so each is tied to its first partner in both directions. One map is
  // not enough: for left 0, 0, 1 and right 5, 5, 5 forward stays consistent, and only backward
  // shows that 5 already belongs to 0. right must be at least as long as left.
  std::map<double, double> forward, backward;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if ((left[i] < 0) != (right[i] < 0)) {
      why = "atom " + std::to_string(i) + ": " + std::to_string(left[i]) + " vs " + std::to_string(right[i]);
      return false;
    }
    if (left[i] < 0) continue;
    // emplace leaves an existing entry alone, so f and b give the partner seen first.
    const auto [f, newF] = forward.emplace(left[i], right[i]);
    const auto [b, newB] = backward.emplace(right[i], left[i]);
    if (f->second != right[i] || b->second != left[i]) {
      why = "atom " + std::to_string(i) + " is grouped differently";
      return false;
    }
  }
  return true;
}

TEST(BuilderAndAnalysisAgree, GroupsPairsAndRings) {
  std::int32_t checkedPairs = 0;
  std::array<std::int32_t, 4> checkedKinds{0, 0, 0, 0};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    GrapheneOxideReport report;
    const Structure built = buildGrapheneOxide(c.options, &report);
    for (std::size_t k = 0; k < 4; ++k) checkedKinds[k] += report.placed[k];

    // The copy loses the builder's arrays, so the annotation cannot pass by handing back the
    // labels it was given.
    Structure annotated = built;
    annotated.scalarArrays.clear();
    annotateFunctionalGroups(annotated);
    const auto& builtKinds = built.scalarArrays.at("go_group");
    const auto& foundKinds = annotated.scalarArrays.at("go_group");
    for (std::size_t i = 0; i < built.atoms.size(); ++i) {
      ASSERT_EQ(foundKinds[i], builtKinds[i]) << "atom " << i << " (Z " << built.atoms[i].atomicNumber << ")";
    }
    std::string why;
    EXPECT_TRUE(
        samePartition(built.scalarArrays.at("go_group_id"), annotated.scalarArrays.at("go_group_id"), why))
        << why;
    // Single hydroxyls that happen to sit on bonded carbons on opposite faces look like a pair
    // from the geometry alone, so pairs are compared where the builder made them.
    if (c.options.hydroxylPairs || !c.options.bothFaces) {
      EXPECT_TRUE(
          samePartition(built.scalarArrays.at("go_pair_id"), annotated.scalarArrays.at("go_pair_id"), why))
          << why;
    }
    // Index 1 is the hydroxyl count; two hydroxyls make a pair.
    if (c.options.hydroxylPairs) checkedPairs += report.placed[1] / 2;

    const RingPercolationReport rings = analyzeRingPercolation(built);
    // The fraction is taken over all carbonAtoms, not over the substrate alone.
    const std::int32_t freeCarbons = report.substrateAtoms - report.functionalizedCarbons;
    EXPECT_DOUBLE_EQ(rings.sp2Fraction, static_cast<double>(freeCarbons) / report.carbonAtoms);
    EXPECT_FALSE(rings.rings.empty());
    // A ring is intact exactly when none of its atoms carries a group; a kind below zero marks an
    // atom without one.
    for (const RingEntry& ring : rings.rings) {
      bool free = true;
      for (const std::int32_t atom : ring.atoms)
        free = free && builtKinds[static_cast<std::size_t>(atom)] < 0;
      EXPECT_EQ(ring.intact, free);
    }
  }
  // The matrix really exercised every kind and the pairs.
  for (const std::int32_t count : checkedKinds) EXPECT_GT(count, 50);
  EXPECT_GT(checkedPairs, 20);
}

TEST(BuilderAndAnalysisAgree, PristineSubstratesPercolate) {
  GrapheneOxideOptions sheet = baseOptions(PlacementMode::KindCoverage, 1);
  sheet.kindCoverage = {0, 0, 0, 0};
  sheet.repeatsA = 6;
  sheet.repeatsB = 6;
  const RingPercolationReport periodic = analyzeRingPercolation(buildGrapheneOxide(sheet));
  // The honeycomb lattice has one hexagon per cell, 6 * 6 = 36. The sheet repeats in its plane, so
  // it percolates along two axes and not the third.
  EXPECT_EQ(periodic.rings.size(), 36u);
  EXPECT_EQ(periodic.intactFraction, 1.0);
  EXPECT_EQ(periodic.percolates, (std::array<bool, 3>{true, true, false}));

  GrapheneOxideOptions flake = sheet;
  flake.nanoflake = true;
  flake.flakeIndex = 5;
  flake.hydrogenateEdges = true;
  const RingPercolationReport boxed = analyzeRingPercolation(buildGrapheneOxide(flake));
  // A hexagonal flake with n rings along an edge has 3n² - 3n + 1 of them, 61 for n = 5. They form
  // one domain but cannot percolate, as a flake does not repeat. Edge hydrogens do not lower
  // sp2Fraction.
  EXPECT_EQ(boxed.rings.size(), 3u * 25 - 3 * 5 + 1);
  EXPECT_EQ(boxed.sp2Fraction, 1.0);
  EXPECT_EQ(boxed.domains.size(), 1u);
  EXPECT_EQ(boxed.percolates, (std::array<bool, 3>{false, false, false}));
}

}  // namespace
}  // namespace tarvelo::test
