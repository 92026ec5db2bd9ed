/*
 * Exercises FreeSitePool, which keeps an owner for each atom beside lists of the free basal atoms,
 * free edge atoms and free bonds. The tests build a pool from a neighbour table and edge flags,
 * change it through the occupy, release and bond calls, and then compare its public lists,
 * position tables and owners. isConsistent gives the pool's own verdict, while
 * expectFreeSetsFollowOwners reaches one independently. An owner of -1 marks a free atom and a
 * position of -1 marks an entry that is off its list, so the two must change together.
 */
#include "tarvelo/grapheneoxide/free_site_pool.hpp"
#include "tarvelo/grapheneoxide/random_source.hpp"
#include "tarvelo/grapheneoxide/substrate_sites.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

// Flake index 2 gives 24 carbons, 12 edge and 12 basal. The tests depend on these numbers, for
// instance when they use 24 as the first index out of range.
SubstrateSites coronene() {
  GrapheneOxideOptions options;
  options.nanoflake = true;
  options.flakeIndex = 2;
  return buildSubstrateSites(options);
}

std::set<std::int32_t> asSet(const std::vector<std::int32_t>& values) {
  return {values.begin(), values.end()};
}
std::set<AtomPair> asSet(const std::vector<AtomPair>& values) { return {values.begin(), values.end()}; }

// The free sets recomputed from the owners alone.
void expectFreeSetsFollowOwners(const FreeSitePool& pool) {
  // Only owner, isEdge and bonds are taken as given, so a slip in the incremental list updates
  // shows up even if isConsistent misses it. Sets are compared because a release changes the order
  // of the lists.
  std::set<std::int32_t> basal, edge;
  for (std::size_t i = 0; i < pool.owner.size(); ++i) {
    if (pool.owner[i] != -1) continue;
    (pool.isEdge[i] != 0 ? edge : basal).insert(static_cast<std::int32_t>(i));
  }
  std::set<AtomPair> bonds;
  for (const AtomPair& bond : pool.bonds) {
    if (pool.owner[static_cast<std::size_t>(bond.first)] == -1 &&
        pool.owner[static_cast<std::size_t>(bond.second)] == -1) {
      bonds.insert(bond);
    }
  }
  EXPECT_EQ(asSet(pool.freeBasal), basal);
  EXPECT_EQ(asSet(pool.freeEdge), edge);
  EXPECT_EQ(asSet(pool.freeBonds), bonds);
  // Turning freeBonds into a set would hide a bond listed twice, so the sizes must agree as well.
  EXPECT_EQ(pool.freeBonds.size(), bonds.size());
}

TEST(FreeSitePool, BuiltFromCoronene) {
  const SubstrateSites sites = coronene();
  const FreeSitePool pool(sites.bonded, sites.isEdge);
  EXPECT_EQ(pool.freeEdge.size(), 12u);
  EXPECT_EQ(pool.freeBasal.size(), 12u);
  EXPECT_TRUE(std::is_sorted(pool.freeBasal.begin(), pool.freeBasal.end()));
  EXPECT_TRUE(std::is_sorted(pool.freeEdge.begin(), pool.freeEdge.end()));
  // Only bonds between two basal carbons belong in the pool; a bond that touches an edge carbon
  // has no index here.
  EXPECT_EQ(asSet(pool.bonds), asSet(sites.basalBonds));
  EXPECT_EQ(pool.freeBonds, pool.bonds);
  for (std::size_t k = 0; k < pool.bonds.size(); ++k) {
    // With the lower index first, each bond has one spelling and pairs can be compared directly.
    // Nothing is taken yet, so bond k also sits at position k of the free list.
    EXPECT_LT(pool.bonds[k].first, pool.bonds[k].second);
    EXPECT_EQ(pool.freeBondPosition[k], static_cast<std::int32_t>(k));
  }
  EXPECT_TRUE(pool.isConsistent());
}

TEST(FreeSitePool, OccupyAndReleaseABasalCarbon) {
  const SubstrateSites sites = coronene();
  FreeSitePool pool(sites.bonded, sites.isEdge);
  // An inner-ring carbon: all three of its bonds are basal.
  const std::int32_t carbon = *std::find_if(
      pool.freeBasal.begin(), pool.freeBasal.end(),
      [&](std::int32_t c) { return pool.incidentBonds[static_cast<std::size_t>(c)].size() == 3; });
  const std::vector<std::int32_t> incident = pool.incidentBonds[static_cast<std::size_t>(carbon)];
  ASSERT_EQ(incident.size(), 3u);
  const std::size_t bondsBefore = pool.freeBonds.size();
  pool.occupy(carbon, 7);
  EXPECT_EQ(pool.owner[static_cast<std::size_t>(carbon)], 7);
  EXPECT_EQ(pool.freePosition[static_cast<std::size_t>(carbon)], -1);
  EXPECT_EQ(asSet(pool.freeBasal).count(carbon), 0u);
  // The carbon's three bonds leave the list with it, although their other ends are still free.
  EXPECT_EQ(pool.freeBonds.size(), bondsBefore - 3);
  for (const std::int32_t k : incident) EXPECT_EQ(pool.freeBondPosition[static_cast<std::size_t>(k)], -1);
  EXPECT_TRUE(pool.isConsistent());

  // A second occupy keeps the first owner.
  pool.occupy(carbon, 9);
  EXPECT_EQ(pool.owner[static_cast<std::size_t>(carbon)], 7);

  // Occupy one neighbour, then release the carbon: only the bonds to free neighbours return.
  const AtomPair firstBond = pool.bonds[static_cast<std::size_t>(incident[0])];
  // A bond stores its ends by index, not by role, so the neighbour is whichever end is not the
  // carbon. Taking it means incident[0] is blocked from both sides, and releasing the carbon alone
  // must not bring that bond back.
  const std::int32_t neighbour = firstBond.first == carbon ? firstBond.second : firstBond.first;
  pool.occupy(neighbour, 8);
  pool.release(carbon);
  // A released atom goes to the end of its list rather than back to its old place, so code that
  // draws by list position sees a new order.
  EXPECT_EQ(pool.freeBasal.back(), carbon);
  EXPECT_EQ(pool.freeBondPosition[static_cast<std::size_t>(incident[0])], -1);
  EXPECT_GE(pool.freeBondPosition[static_cast<std::size_t>(incident[1])], 0);
  EXPECT_GE(pool.freeBondPosition[static_cast<std::size_t>(incident[2])], 0);
  expectFreeSetsFollowOwners(pool);
  EXPECT_TRUE(pool.isConsistent());
  pool.release(carbon);  // releasing a free atom changes nothing
  EXPECT_TRUE(pool.isConsistent());
}

TEST(FreeSitePool, OccupyPairThenReleasePairRestoresTheSets) {
  const SubstrateSites sites = coronene();
  FreeSitePool pool(sites.bonded, sites.isEdge);
  // The snapshots are sets, since the release restores the members of the lists but not their
  // order.
  const auto basal = asSet(pool.freeBasal);
  const auto edge = asSet(pool.freeEdge);
  const auto bonds = asSet(pool.freeBonds);
  const AtomPair bond = pool.bonds[2];
  pool.occupyPair(bond.first, bond.second, 4);
  EXPECT_EQ(pool.owner[static_cast<std::size_t>(bond.first)], 4);
  EXPECT_EQ(pool.owner[static_cast<std::size_t>(bond.second)], 4);
  EXPECT_TRUE(pool.isConsistent());
  pool.releasePair(bond.first, bond.second);
  EXPECT_EQ(asSet(pool.freeBasal), basal);
  EXPECT_EQ(asSet(pool.freeEdge), edge);
  EXPECT_EQ(asSet(pool.freeBonds), bonds);
  EXPECT_TRUE(pool.isConsistent());
}

TEST(FreeSitePool, DropAndRestoreBondsDirectly) {
  const SubstrateSites sites = coronene();
  FreeSitePool pool(sites.bonded, sites.isEdge);
  // This call edits only the bond list and leaves the owners alone, which is how the pool can be
  // made inconsistent on purpose. Dropping the same bond twice must not remove a second entry.
  pool.dropFreeBond(0);
  pool.dropFreeBond(0);  // already out
  EXPECT_EQ(pool.freeBondPosition[0], -1);
  EXPECT_EQ(asSet(pool.freeBonds).count(pool.bonds[0]), 0u);
  EXPECT_FALSE(pool.isConsistent());  // both carbons are free, yet the bond is not listed
  pool.restoreFreeBond(0);
  EXPECT_TRUE(pool.isConsistent());
  // Taking the carbon already drops bond 5, so the restore that follows must look at the owners
  // and not just at the missing position.
  pool.occupy(pool.bonds[5].first, 1);
  pool.restoreFreeBond(5);  // a carbon is taken: stays out
  EXPECT_EQ(pool.freeBondPosition[5], -1);
  EXPECT_TRUE(pool.isConsistent());
  // Dropping the last listed bond works too.
  const std::int32_t lastIndex =
      static_cast<std::int32_t>(std::find(pool.freeBondPosition.begin(), pool.freeBondPosition.end(),
                                          static_cast<std::int32_t>(pool.freeBonds.size() - 1)) -
                                pool.freeBondPosition.begin());
  // lastIndex comes from searching the position table backwards: it is the bond whose position
  // equals the list size minus one.
  pool.dropFreeBond(lastIndex);
  pool.restoreFreeBond(lastIndex);
  EXPECT_TRUE(pool.isConsistent());
}

// Five kinds of random step mix on a flake and on a periodic sheet, with the check after each step
// so that a failure names the step that caused it. The fixed seed makes that step repeatable.
TEST(FreeSitePool, RandomOperationsKeepEveryInvariant) {
  GrapheneOxideOptions options;
  options.nanoflake = true;
  options.flakeIndex = 5;
  const SubstrateSites flake = buildSubstrateSites(options);
  options.nanoflake = false;
  options.repeatsA = 5;
  options.repeatsB = 4;
  const SubstrateSites sheet = buildSubstrateSites(options);
  for (const SubstrateSites* sites : {&flake, &sheet}) {
    FreeSitePool pool(sites->bonded, sites->isEdge);
    RandomSource random(2718);
    const auto n = static_cast<std::int32_t>(pool.owner.size());
    for (int step = 0; step < 3000; ++step) {
      const std::int32_t a = uniformInt(random, 0, n - 1);
      switch (uniformInt(random, 0, 4)) {
        // The atom may already be taken, in which case the step must change nothing. In the next
        // case a release may free just one half of a pair taken earlier, leaving the other half
        // owned.
        case 0: pool.occupy(a, step); break;
        case 1: pool.release(a); break;
        case 2:
          if (const auto bond = randomElement(random, pool.freeBonds))
            pool.occupyPair(bond->first, bond->second, step);
          break;
        case 3:
          // An empty bond list would turn the range into 0 to -1. The bond is drawn from all
          // bonds, not the free ones, so its ends may be free, half taken or held by two different
          // owners.
          if (!pool.bonds.empty()) {
            const AtomPair bond = pool.bonds[static_cast<std::size_t>(
                uniformInt(random, 0, static_cast<std::int32_t>(pool.bonds.size()) - 1))];
            pool.releasePair(bond.first, bond.second);
          }
          break;
        default:
          if (const auto atom = randomElement(random, pool.freeBasal)) pool.occupy(*atom, step);
          break;
      }
      ASSERT_TRUE(pool.isConsistent()) << "step " << step;
    }
    expectFreeSetsFollowOwners(pool);
  }
}

TEST(FreeSitePool, IsBonded) {
  const SubstrateSites sites = coronene();
  const FreeSitePool pool(sites.bonded, sites.isEdge);
  const std::int32_t j = sites.bonded[0][0];
  EXPECT_TRUE(pool.isBonded(0, j));
  EXPECT_TRUE(pool.isBonded(j, 0));
  EXPECT_FALSE(pool.isBonded(0, 0));
  EXPECT_FALSE(pool.isBonded(-1, 0));
  // Coronene's last atom is 23. Unlike occupy and release, which throw on a bad index, this query
  // answers false.
  EXPECT_FALSE(pool.isBonded(0, 24));
  EXPECT_FALSE(pool.isBonded(24, 0));
}

TEST(FreeSitePool, EdgeFlagsAreCutExtendedAndNormalised) {
  const std::vector<std::vector<std::int32_t>> chain{{1}, {0, 2}, {1, 3}, {2}};
  // One flag for four atoms is padded with zeros to 1, 0, 0, 0. Atom 0 is then an edge, so bond
  // 0-1 is left out, and 1-2 and 2-3 get indices 0 and 1, both of which meet at atom 2.
  const FreeSitePool shortFlags(chain, {1});
  EXPECT_EQ(shortFlags.isEdge, (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(shortFlags.bonds, (std::vector<AtomPair>{{1, 2}, {2, 3}}));
  EXPECT_EQ(shortFlags.incidentBonds[2], (std::vector<std::int32_t>{0, 1}));
  // Six flags are cut to four, and the 2 becomes 1. The two trailing ones must not add edge atoms
  // that do not exist.
  const FreeSitePool longFlags(chain, {0, 0, 2, 0, 1, 1});
  EXPECT_EQ(longFlags.isEdge, (std::vector<std::uint8_t>{0, 0, 1, 0}));
  EXPECT_EQ(longFlags.freeEdge, (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(longFlags.isConsistent());
  const FreeSitePool empty({}, {});
  EXPECT_TRUE(empty.isConsistent());
}

TEST(FreeSitePool, BadIndicesAreRefused) {
  // The three refused tables hold a neighbour past the end, a neighbour listed twice and a
  // negative neighbour.
  EXPECT_THROW(FreeSitePool({{1}, {0, 5}}, {0, 0}), std::runtime_error);
  EXPECT_THROW(FreeSitePool({{1, 1}, {0}}, {0, 0}), std::runtime_error);
  EXPECT_THROW(FreeSitePool({{-1}}, {0}), std::runtime_error);
  // Two bonded basal atoms make one bond, so atom 2 and bond 1 are the first indices out of range.
  FreeSitePool pool({{1}, {0}}, {0, 0});
  EXPECT_THROW(pool.occupy(2, 0), std::runtime_error);
  EXPECT_THROW(pool.release(-1), std::runtime_error);
  EXPECT_THROW(pool.dropFreeBond(1), std::runtime_error);
  EXPECT_THROW(pool.restoreFreeBond(-1), std::runtime_error);
  // -1 is the mark of a free atom and therefore cannot serve as an owner. The checks that follow
  // show that refused calls leave the pool as it was.
  EXPECT_THROW(pool.occupy(0, -1), std::runtime_error);
  EXPECT_TRUE(pool.isConsistent());
  EXPECT_EQ(pool.freeBonds.size(), 1u);
}

}  // namespace
}  // namespace tarvelo::test
