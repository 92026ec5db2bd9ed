/*
 * Checks group placement on small substrates where the outcome can be worked out by hand or by
 * replaying the random draws. Most tests build SubstrateSites, construct a PlacementState from
 * them, call placeGroup and then read the state's labels, cursors and atoms. The replay tests copy
 * the generator at a known point and draw from the copy in the order placement should, so they
 * depend on the exact number and order of draws. Others edit the site lists or attached atoms
 * directly to force a clash.
 */
#include "tarvelo/grapheneoxide/group_placement.hpp"
#include "tarvelo/grapheneoxide/functional_group_geometry.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

// The tests that compare heights with 8.0 rely on the vacuum set here, which puts the sheet's
// carbons at z = 8.0.
GrapheneOxideOptions sheetOptions(std::int32_t repeats, std::uint32_t seed, bool bothFaces = false,
                                  bool pairs = false) {
  GrapheneOxideOptions options;
  options.nanoflake = false;
  options.repeatsA = repeats;
  options.repeatsB = repeats;
  options.vacuum = 8.0;
  options.seed = seed;
  options.bothFaces = bothFaces;
  options.hydroxylPairs = pairs;
  return options;
}

GrapheneOxideOptions flakeOptions(std::int32_t m, std::uint32_t seed) {
  GrapheneOxideOptions options;
  options.nanoflake = true;
  options.flakeIndex = m;
  options.vacuum = 8.0;
  options.seed = seed;
  return options;
}

// Edge carbons at hand-picked spots, each with its own normal and nearby list.
SubstrateSites edgeFixture(const std::vector<Vec3>& positions, const std::vector<Vec3>& normals,
                           const std::vector<std::vector<std::int32_t>>& nearby) {
  SubstrateSites sites;
  // Every atom is a carbon marked as an edge site, and basalBonds is left empty, so only carboxyl
  // and carbonyl can find a site here.
  for (const Vec3& p : positions) sites.structure.addAtom({6, p});
  const std::size_t n = positions.size();
  sites.bonded.resize(n);
  sites.isEdge.assign(n, 1);
  sites.edgeNormal = normals;
  sites.nearby = nearby;
  sites.edgeCount = static_cast<std::int32_t>(n);
  return sites;
}

// The generators are taken by value, so comparing the next eight outputs leaves the caller's ones
// where they were.
bool sameState(RandomSource a, RandomSource b) {
  for (int i = 0; i < 8; ++i) {
    if (next32(a) != next32(b)) return false;
  }
  return true;
}

TEST(GroupPlacement, ConstructionShufflesSiteLists) {
  const SubstrateSites sites = buildSubstrateSites(flakeOptions(4, 77));
  const PlacementState state(sites, flakeOptions(4, 77));
  // Starts from the same seed as the state and repeats the shuffles in the order basal, edge,
  // bonds. The final generator check then shows that construction drew nothing beyond them.
  RandomSource replay(77);
  std::vector<std::int32_t> basal, edge;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(sites.isEdge.size()); ++i) {
    (sites.isEdge[static_cast<std::size_t>(i)] != 0 ? edge : basal).push_back(i);
  }
  std::vector<AtomPair> bonds = sites.basalBonds;
  shuffle(replay, basal);
  shuffle(replay, edge);
  shuffle(replay, bonds);
  EXPECT_EQ(state.basalSites, basal);
  EXPECT_EQ(state.edgeSites, edge);
  EXPECT_EQ(state.bondSites, bonds);
  EXPECT_TRUE(sameState(state.random, replay));
  EXPECT_EQ(state.kindOf, std::vector<std::int32_t>(sites.structure.atoms.size(), -1));
  EXPECT_EQ(state.attached.size(), sites.structure.atoms.size());
}

TEST(GroupPlacement, BenzeneHasNoBasalSitesAndDrawsNothing) {
  const GrapheneOxideOptions options = flakeOptions(1, 5);
  const SubstrateSites sites = buildSubstrateSites(options);
  // Without pairs a hydroxyl looks in the basal site list, with pairs in the bond list. Both are
  // empty for this flake, so both routes must return 0.
  for (const bool pairs : {false, true}) {
    GrapheneOxideOptions withPairs = options;
    withPairs.hydroxylPairs = pairs;
    // With both faces allowed, a face draw made before looking for a free site would show up as a
    // changed generator.
    withPairs.bothFaces = true;
    PlacementState state(sites, withPairs);
    const RandomSource before = state.random;
    EXPECT_EQ(placeGroup(state, FunctionalGroupKind::Epoxide), 0);
    EXPECT_EQ(placeGroup(state, FunctionalGroupKind::Hydroxyl), 0);
    EXPECT_FALSE(hasFreeSite(state, FunctionalGroupKind::Epoxide));
    EXPECT_FALSE(hasFreeSite(state, FunctionalGroupKind::Hydroxyl));
    EXPECT_TRUE(hasFreeSite(state, FunctionalGroupKind::Carbonyl));
    EXPECT_TRUE(sameState(state.random, before));
    EXPECT_TRUE(state.newAtoms.empty());
  }
}

TEST(GroupPlacement, SingleHydroxylReplaysItsDraws) {
  for (const bool bothFaces : {false, true}) {
    const GrapheneOxideOptions options = sheetOptions(4, 321, bothFaces);
    const SubstrateSites sites = buildSubstrateSites(options);
    PlacementState state(sites, options);
    // Copied after construction, so the shuffles are already behind it and the replay starts at
    // the first draw of the placement.
    RandomSource replay = state.random;
    ASSERT_EQ(placeGroup(state, FunctionalGroupKind::Hydroxyl), 1);
    double face = 1.0;
    if (bothFaces) face = uniform01(replay) < 0.5 ? 1.0 : -1.0;
    const double azimuth = 6.283185307179586 * uniform01(replay);
    uniform01(replay);  // the mirror draw, unused by a hydroxyl
    // Nothing is attached yet, so the first site in the shuffled list is free and its first
    // candidate cannot clash.
    const std::int32_t carbon = state.basalSites[0];
    const auto expected =
        hydroxylAtoms(sites.structure.atoms[static_cast<std::size_t>(carbon)].position, face, azimuth);
    ASSERT_EQ(state.newAtoms.size(), 2u);
    EXPECT_EQ(state.newAtoms[0], expected[0]);
    EXPECT_EQ(state.newAtoms[1], expected[1]);
    EXPECT_TRUE(sameState(state.random, replay));
    EXPECT_EQ(state.kindOf[static_cast<std::size_t>(carbon)], 1);
    EXPECT_EQ(state.groupOf[static_cast<std::size_t>(carbon)], 0);
    EXPECT_EQ(state.pairOf[static_cast<std::size_t>(carbon)], -1);
    // Both the oxygen and the hydrogen are listed under the carbon, as atoms 0 and 1, and both
    // carry kind 1 and group 0.
    EXPECT_EQ(state.attached[static_cast<std::size_t>(carbon)], (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(state.newKind, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(state.newGroup, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(state.newPair, (std::vector<std::int32_t>{-1, -1}));
  }
}

TEST(GroupPlacement, WithoutBothFacesEverythingSitsOnTop) {
  const GrapheneOxideOptions options = sheetOptions(8, 9);
  const SubstrateSites sites = buildSubstrateSites(options);
  PlacementState state(sites, options);
  int placed = 0;
  for (int i = 0; i < 40; ++i) {
    placed += placeGroup(state, FunctionalGroupKind::Epoxide);
    placed += placeGroup(state, FunctionalGroupKind::Hydroxyl);
  }
  // Makes sure the height check below runs over a fair number of atoms and does not pass on an
  // empty list.
  EXPECT_GT(placed, 20);
  for (const Atom& atom : state.newAtoms) EXPECT_GT(atom.position.z, 8.0);
}

TEST(GroupPlacement, BothFacesUsesBothFacesAndChangesTheDraws) {
  const SubstrateSites sites = buildSubstrateSites(sheetOptions(6, 3));
  // Both states share a seed and so start with the same shuffled lists. They part only through the
  // extra face draw, which also shifts the azimuths that follow it.
  PlacementState top(sites, sheetOptions(6, 3, false));
  PlacementState both(sites, sheetOptions(6, 3, true));
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(placeGroup(top, FunctionalGroupKind::Hydroxyl), 1);
    ASSERT_EQ(placeGroup(both, FunctionalGroupKind::Hydroxyl), 1);
  }
  bool below = false;
  for (const Atom& atom : both.newAtoms) below = below || atom.position.z < 8.0;
  EXPECT_TRUE(below);
  EXPECT_NE(top.newAtoms, both.newAtoms);
}

TEST(GroupPlacement, SameSeedSameAtoms) {
  const GrapheneOxideOptions options = flakeOptions(6, 1234);
  const SubstrateSites sites = buildSubstrateSites(options);
  // Each run builds a fresh state, since placement changes the lists' cursors, the labels and the
  // generator.
  auto run = [&] {
    PlacementState state(sites, options);
    for (int i = 0; i < 30; ++i) {
      for (const auto kind : {FunctionalGroupKind::Epoxide, FunctionalGroupKind::Carboxyl,
                              FunctionalGroupKind::Hydroxyl, FunctionalGroupKind::Carbonyl}) {
        placeGroup(state, kind);
      }
    }
    return state.newAtoms;
  };
  const auto first = run();
  // Two empty results would also compare equal, so the first run must have placed something.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, run());
}

TEST(GroupPlacement, HydroxylPairOnOppositeFaces) {
  const GrapheneOxideOptions options = sheetOptions(5, 44, false, true);
  const SubstrateSites sites = buildSubstrateSites(options);
  PlacementState state(sites, options);
  // Placing an epoxide first makes group and pair numbers differ: it takes group 0 and no pair, so
  // the hydroxyls get groups 1 and 2 but pair 0.
  ASSERT_EQ(placeGroup(state, FunctionalGroupKind::Epoxide), 1);
  ASSERT_EQ(placeGroup(state, FunctionalGroupKind::Hydroxyl), 2);
  ASSERT_EQ(state.newAtoms.size(), 5u);
  EXPECT_EQ(state.newAtoms[1].atomicNumber, 8);
  EXPECT_EQ(state.newAtoms[2].atomicNumber, 1);
  EXPECT_EQ(state.newAtoms[3].atomicNumber, 8);
  EXPECT_EQ(state.newAtoms[4].atomicNumber, 1);
  // Atom 0 is the epoxide oxygen, followed by oxygen and hydrogen of each hydroxyl in turn. Every
  // atom carries its group's number, hence 1, 1, 2, 2.
  EXPECT_EQ(state.newGroup, (std::vector<std::int32_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(state.newPair, (std::vector<std::int32_t>{-1, 0, 0, 0, 0}));
  EXPECT_EQ(state.newKind, (std::vector<std::int32_t>{0, 1, 1, 1, 1}));
  // The oxygens' heights relative to the sheet must have opposite signs, although bothFaces is
  // false here: that option does not restrict pairs.
  EXPECT_LT((state.newAtoms[1].position.z - 8.0) * (state.newAtoms[3].position.z - 8.0), 0.0);
  std::set<std::int32_t> pairCarbons;
  for (std::size_t i = 0; i < state.pairOf.size(); ++i) {
    if (state.pairOf[i] == 0) pairCarbons.insert(static_cast<std::int32_t>(i));
  }
  ASSERT_EQ(pairCarbons.size(), 2u);
  const std::int32_t c1 = *pairCarbons.begin();
  const std::int32_t c2 = *pairCarbons.rbegin();
  const auto& bonded = sites.bonded[static_cast<std::size_t>(c1)];
  EXPECT_NE(std::find(bonded.begin(), bonded.end(), c2), bonded.end());
  // The set orders the carbons by index, not by placement, so either may hold group 1. The sum 1 +
  // 2 = 3 holds in both cases.
  EXPECT_EQ(state.groupOf[static_cast<std::size_t>(c1)] + state.groupOf[static_cast<std::size_t>(c2)], 3);
  EXPECT_EQ(state.pairCounter, 1);
  EXPECT_EQ(state.groupCounter, 3);
}

TEST(GroupPlacement, EpoxideBindsBothCarbonsOfABond) {
  const GrapheneOxideOptions options = sheetOptions(4, 8, true);
  const SubstrateSites sites = buildSubstrateSites(options);
  PlacementState state(sites, options);
  ASSERT_EQ(placeGroup(state, FunctionalGroupKind::Epoxide), 1);
  // On an empty sheet the first shuffled bond is the one that gets the epoxide.
  const AtomPair bond = state.bondSites[0];
  for (const std::int32_t c : {bond.first, bond.second}) {
    EXPECT_EQ(state.kindOf[static_cast<std::size_t>(c)], 0);
    EXPECT_EQ(state.attached[static_cast<std::size_t>(c)], (std::vector<std::int32_t>{0}));
  }
  // Free carbons hold -1, so counting zeros finds exactly the carbons marked as epoxide.
  EXPECT_EQ(std::count(state.kindOf.begin(), state.kindOf.end(), 0), 2);
}

TEST(GroupPlacement, ClashTestOnlyLooksAtNearbyCarbons) {
  // Two edge carbons 3 Å apart whose carboxyls would overlap; with each other in their nearby
  // lists the second carboxyl is refused, without it the second one is accepted.
  const std::vector<Vec3> positions{{0, 0, 0}, {3.0, 0, 0}};
  const std::vector<Vec3> normals{{0, 1, 0}, {0, 1, 0}};
  for (const bool near : {true, false}) {
    const SubstrateSites sites = edgeFixture(positions, normals,
                                             near ? std::vector<std::vector<std::int32_t>>{{1}, {0}}
                                                  : std::vector<std::vector<std::int32_t>>{{}, {}});
    GrapheneOxideOptions options = flakeOptions(1, 1);
    PlacementState state(sites, options);
    // Force both carboxyls to face each other: carbon 0 first, then carbon 1.
    state.edgeSites = {0, 1};
    ASSERT_EQ(placeGroup(state, FunctionalGroupKind::Carboxyl), 1);
    // Checks the setup itself: if the geometry changed so that the groups no longer came close,
    // the refusal expected below would lose its meaning.
    const auto overlap = carboxylAtoms(positions[1], normals[1], CarboxylOrientation::A);
    bool close = false;
    for (const Atom& a : overlap) {
      for (std::size_t k = 0; k < 4; ++k)
        close = close || norm(a.position - state.newAtoms[k].position) < 1.55;
    }
    ASSERT_TRUE(close);  // at least one orientation overlaps
    // The atoms lie in the same places in both rounds; only the nearby lists differ. With them
    // carbon 1 is refused, and with empty lists the same overlap goes unnoticed.
    EXPECT_EQ(placeGroup(state, FunctionalGroupKind::Carboxyl), near ? 0 : 1);
  }
}

TEST(GroupPlacement, ClashTestUsesMinimumImageOnSheets) {
  // A single-cell sheet: both carbons list each other as nearby, and every hydroxyl on the second
  // carbon clashes with the first one's through the periodic images.
  const GrapheneOxideOptions options = sheetOptions(1, 2);
  const SubstrateSites sites = buildSubstrateSites(options);
  PlacementState state(sites, options);
  EXPECT_EQ(placeGroup(state, FunctionalGroupKind::Hydroxyl), 1);
  EXPECT_EQ(placeGroup(state, FunctionalGroupKind::Hydroxyl), 0);
  // The refused carbon is still unoccupied, and a free site is reported without asking whether a
  // group would fit there.
  EXPECT_TRUE(hasFreeSite(state, FunctionalGroupKind::Hydroxyl));
}

TEST(GroupPlacement, AtMostThirtyTwoFreeSitesPerCallAndFailedSitesStay) {
  // Forty edge carbons whose carbonyls all land within 1.55 Å of a blocking atom of carbon 0.
  std::vector<Vec3> positions{{1.4, -1.23, 0}};
  std::vector<Vec3> normals{{0, 1, 0}};
  // Forty sites are more than the 32 a call may try, so the limit must cut the scan short with
  // eight of them untouched.
  for (int i = 0; i < 40; ++i) {
    positions.push_back({0.01 * i, 0, 0});
    normals.push_back({1, 0, 0});
  }
  std::vector<std::vector<std::int32_t>> nearby(positions.size());
  // Carbon 0 and each of the forty list each other, which lets the clash test see the blocking
  // atom from every one of them.
  for (std::int32_t i = 1; i <= 40; ++i) {
    nearby[0].push_back(i);
    nearby[static_cast<std::size_t>(i)].push_back(0);
  }
  const SubstrateSites sites = edgeFixture(positions, normals, nearby);
  PlacementState state(sites, flakeOptions(1, 6));
  state.edgeSites.clear();
  // Index order puts carbon 0 first, so the blocking carbonyl is in place before any of the others
  // is tried.
  for (std::int32_t i = 0; i <= 40; ++i) state.edgeSites.push_back(i);
  ASSERT_EQ(placeGroup(state, FunctionalGroupKind::Carbonyl), 1);  // carbon 0, nothing near yet
  // The second call must use the same number of draws as the first: the failed sites were neither
  // skipped nor marked as taken, so it meets them again.
  for (int call = 0; call < 2; ++call) {
    RandomSource expected = state.random;
    // 32 sites times 4 outputs is 128. Trying all forty sites would have used 160 and left the
    // generator in another state.
    for (int i = 0; i < 32 * 4; ++i) next32(expected);  // two draws of two outputs per tried site
    EXPECT_EQ(placeGroup(state, FunctionalGroupKind::Carbonyl), 0);
    EXPECT_TRUE(sameState(state.random, expected));
    EXPECT_EQ(state.edgeCursor, 1u);  // only past the occupied carbon 0
  }
  EXPECT_EQ(state.newAtoms.size(), 1u);
}

TEST(GroupPlacement, FailedEpoxideLeavesFreeBondsForLaterCalls) {
  const GrapheneOxideOptions options = sheetOptions(1, 4);
  const SubstrateSites sites = buildSubstrateSites(options);
  PlacementState state(sites, options);
  ASSERT_EQ(state.bondSites.size(), 1u);
  // An atom attached to carbon 1, right where the epoxide oxygen would go, blocks the only bond.
  state.attached[1].push_back(0);
  state.newAtoms.push_back({8, {1.23 / 2, 0.7101408311032397 / 2, 8.0 + 1.25}});
  // The three label lists are extended as well, to keep one entry per added atom.
  state.newKind.push_back(0);
  state.newGroup.push_back(0);
  state.newPair.push_back(-1);
  EXPECT_EQ(placeGroup(state, FunctionalGroupKind::Epoxide), 0);
  // The cursor passes taken bonds only, so a free bond that clashed stays in front of it.
  EXPECT_EQ(state.pairCursor, 0u);
  EXPECT_TRUE(hasFreeSite(state, FunctionalGroupKind::Epoxide));
  // Marking one carbon is enough to make the whole bond taken. hasFreeSite then moves the cursor
  // itself, from 0 to 1, the end of this one-bond list.
  state.kindOf[1] = 0;
  EXPECT_FALSE(hasFreeSite(state, FunctionalGroupKind::Epoxide));
  EXPECT_EQ(state.pairCursor, 1u);
}

TEST(GroupPlacement, EdgeChemistryOnFlakeRim) {
  const GrapheneOxideOptions options = flakeOptions(3, 10);
  const SubstrateSites sites = buildSubstrateSites(options);
  PlacementState state(sites, options);
  // Each success takes one edge carbon, so both loops must end. Carboxyls go first and carbonyls
  // then try the edge carbons they left free.
  int placed = 0;
  while (placeGroup(state, FunctionalGroupKind::Carboxyl) == 1) ++placed;
  while (placeGroup(state, FunctionalGroupKind::Carbonyl) == 1) ++placed;
  EXPECT_GT(placed, 6);
  EXPECT_LE(placed, 18);
  for (std::size_t i = 0; i < sites.isEdge.size(); ++i) {
    // Edge kinds draw their sites from the edge list alone, so every basal carbon must still be
    // unlabelled.
    if (sites.isEdge[i] == 0) {
      EXPECT_EQ(state.kindOf[i], -1);
    }
  }
  // No two new atoms of different groups closer than the clash distance.
  for (std::size_t a = 0; a < state.newAtoms.size(); ++a) {
    for (std::size_t b = a + 1; b < state.newAtoms.size(); ++b) {
      // Atoms of one group are bonded and lie closer than the limit by nature, so only different
      // groups are compared. A flake has no periodic images, so the plain distance is enough.
      if (state.newGroup[a] == state.newGroup[b]) continue;
      EXPECT_GE(norm(state.newAtoms[a].position - state.newAtoms[b].position), 1.55);
    }
  }
}

TEST(GroupPlacement, UnknownKindThrows) {
  const SubstrateSites sites = buildSubstrateSites(flakeOptions(2, 1));
  PlacementState state(sites, flakeOptions(2, 1));
  // The four kinds have codes 0 to 3, so 4 is the first value past them and 255 is far outside.
  // Both functions must throw, not report that no site was found.
  EXPECT_THROW(placeGroup(state, static_cast<FunctionalGroupKind>(4)), std::runtime_error);
  EXPECT_THROW(hasFreeSite(state, static_cast<FunctionalGroupKind>(255)), std::runtime_error);
}

}  // namespace
}  // namespace tarvelo::test
