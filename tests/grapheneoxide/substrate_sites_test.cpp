/*
 * Checks the carbon skeletons built from a set of options, either finite flakes or periodic
 * sheets. The helpers flake and sheet prepare the options, buildSubstrateSites turns them into
 * atoms with neighbour lists and edge data, and buildSubstrate returns the finished structure,
 * which for the hydrogenated flake includes hydrogens and a vacuum box. Neighbour lists are
 * compared with a slow all-pairs search, whereas counts, coordinates and error messages are
 * compared with fixed values. The order of atoms and list entries is part of what is tested, so a
 * change that merely reorders them fails here.
 */
#include "tarvelo/grapheneoxide/substrate_sites.hpp"
#include "tarvelo/grapheneoxide/nanoflake_series.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

// The index is handed on unchanged, which lets the tests below pass zero, negative and huge values
// to the builder.
GrapheneOxideOptions flake(std::int32_t m) {
  GrapheneOxideOptions options;
  options.nanoflake = true;
  options.flakeIndex = m;
  options.vacuum = 5.0;
  return options;
}

// With the default margin of 5 the atoms lie at z = 5 in a cell 10 high, because the margin
// applies below and above the sheet.
GrapheneOxideOptions sheet(std::int32_t repeatsA, std::int32_t repeatsB, bool rectangular,
                           double vacuum = 5.0) {
  GrapheneOxideOptions options;
  options.nanoflake = false;
  options.repeatsA = repeatsA;
  options.repeatsB = repeatsB;
  options.rectangularCell = rectangular;
  options.vacuum = vacuum;
  return options;
}

// The plain all-pairs search that the binned search must reproduce list for list.
struct PairLists {
  std::vector<std::vector<std::int32_t>> bonded;
  std::vector<std::vector<std::int32_t>> nearby;
  std::vector<AtomPair> bonds;
};

// As i and j both rise, each atom's partners come out in ascending order and the bonds are sorted
// by first and then second atom. The vectors are later compared as wholes, so the builder must
// produce this order too. A bonded pair also appears in nearby, since its cut-off is the larger
// one.
PairLists allPairsLists(const SubstrateSites& sites) {
  const auto& atoms = sites.structure.atoms;
  const std::size_t n = atoms.size();
  PairLists lists;
  lists.bonded.resize(n);
  lists.nearby.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      // The skeleton is flat, so distances are measured in the plane and z is left at zero.
      Vec3 d{atoms[j].position.x - atoms[i].position.x, atoms[j].position.y - atoms[i].position.y, 0.0};
      if (sites.periodicSheet) {
        const Cell& cell = sites.structure.cell;
        // Whole b vectors are removed first because b can lean along x and so changes d.x; a lies
        // along x, so the last step leaves d.y alone. With a = 2.46 and b = (1.23, 2.13), a
        // separation of (2, 2) gives t = 1 and becomes (0.77, -0.13). One image per pair is looked
        // at, so a pair is listed at most once, however small the cell.
        const double t = std::round(d.y / cell.b.y);
        d.y -= t * cell.b.y;
        d.x -= t * cell.b.x;
        d.x -= std::round(d.x / cell.a.x) * cell.a.x;
      }
      const double r = std::sqrt(d.x * d.x + d.y * d.y);
      const auto a = static_cast<std::int32_t>(i);
      const auto b = static_cast<std::int32_t>(j);
      // This cut-off is 1.25 times the carbon distance of 1.4202816622064793 used in the benzene
      // test. It lies well below 2.46, the distance to the second neighbours, so rounding errors
      // cannot change which pairs count as bonds.
      if (r < 1.7753520777580991) {
        lists.bonds.push_back({a, b});
        lists.bonded[i].push_back(b);
        lists.bonded[j].push_back(a);
      }
      if (r < 5.2) {
        lists.nearby[i].push_back(b);
        lists.nearby[j].push_back(a);
      }
    }
  }
  return lists;
}

// A failed ASSERT leaves just this helper and not the calling test, so the remaining flakes and
// sheets are still checked; the caller's SCOPED_TRACE tells which one failed.
void expectSameAsAllPairs(const SubstrateSites& sites) {
  const PairLists expected = allPairsLists(sites);
  ASSERT_EQ(sites.bonded, expected.bonded);
  ASSERT_EQ(sites.nearby, expected.nearby);
  std::vector<AtomPair> basal;
  for (const AtomPair& bond : expected.bonds) {
    // One edge atom at either end is enough to exclude a bond from the basal list. The filter
    // keeps the order of the full bond list.
    if (sites.isEdge[static_cast<std::size_t>(bond.first)] == 0 &&
        sites.isEdge[static_cast<std::size_t>(bond.second)] == 0) {
      basal.push_back(bond);
    }
  }
  ASSERT_EQ(sites.basalBonds, basal);
}

TEST(SubstrateSites, BinnedSearchMatchesAllPairs) {
  for (std::int32_t m = 1; m <= 12; ++m) {
    SCOPED_TRACE("flake " + std::to_string(m));
    expectSameAsAllPairs(buildSubstrateSites(flake(m)));
  }
  // Sheets from a single cell (every neighbour an image) up to several bins across,
  // including cells narrower than the near cut-off along one direction only.
  const std::pair<std::int32_t, std::int32_t> repeats[] = {
      {1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 3}, {4, 2}, {5, 5}, {7, 3}, {1, 9}, {12, 1}, {9, 11}, {16, 16}};
  // Both cell shapes run through all sizes because the oblique cell has a b vector that leans
  // along x, while that of the rectangular cell does not.
  for (const bool rectangular : {false, true}) {
    for (const auto& [a, b] : repeats) {
      SCOPED_TRACE("sheet " + std::to_string(a) + "x" + std::to_string(b) +
                   (rectangular ? " rectangular" : ""));
      expectSameAsAllPairs(buildSubstrateSites(sheet(a, b, rectangular)));
    }
  }
}

TEST(SubstrateSites, ListsAreSymmetricAndBondsAreNearby) {
  for (const auto& options : {flake(5), sheet(6, 4, false), sheet(3, 2, true)}) {
    const SubstrateSites sites = buildSubstrateSites(options);
    const std::size_t n = sites.structure.atoms.size();
    ASSERT_EQ(sites.bonded.size(), n);
    ASSERT_EQ(sites.nearby.size(), n);
    ASSERT_EQ(sites.isEdge.size(), n);
    ASSERT_EQ(sites.edgeNormal.size(), n);
    // Basal and edge atoms split the skeleton completely, so the two counts must add up to the
    // number of atoms.
    EXPECT_EQ(sites.basalCount + sites.edgeCount, static_cast<std::int32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const auto self = static_cast<std::int32_t>(i);
      for (const std::int32_t j : sites.bonded[i]) {
        const auto& back = sites.bonded[static_cast<std::size_t>(j)];
        // The partner must list this atom in return. A search that misses a neighbouring bin in
        // one direction would break this symmetry.
        EXPECT_NE(std::find(back.begin(), back.end(), self), back.end());
        EXPECT_NE(std::find(sites.nearby[i].begin(), sites.nearby[i].end(), j), sites.nearby[i].end());
      }
      for (const std::int32_t j : sites.nearby[i]) {
        const auto& back = sites.nearby[static_cast<std::size_t>(j)];
        EXPECT_NE(std::find(back.begin(), back.end(), self), back.end());
      }
    }
  }
}

TEST(SubstrateSites, FlakeSeries) {
  for (std::int32_t m = 1; m <= 12; ++m) {
    const SubstrateSites sites = buildSubstrateSites(flake(m));
    // A flake of index m has 6 * m * m carbons, 6 * m of them on the edge: 24 and 12 for m = 2, or
    // 54 and 18 for m = 3.
    EXPECT_EQ(sites.structure.atoms.size(), static_cast<std::size_t>(6 * m * m));
    EXPECT_EQ(sites.edgeCount, 6 * m);
    EXPECT_FALSE(sites.periodicSheet);
    EXPECT_FALSE(sites.structure.cell.hasVolume());
    EXPECT_EQ(sites.structure.cell.pbc, (std::array<bool, 3>{false, false, false}));
    // Interior carbons have three bonds, edge carbons two; the flake is centred on the origin.
    Vec3 sum;
    for (std::size_t i = 0; i < sites.bonded.size(); ++i) {
      EXPECT_EQ(sites.bonded[i].size(), sites.isEdge[i] != 0 ? 2u : 3u);
      EXPECT_EQ(sites.structure.atoms[i].atomicNumber, 6);
      EXPECT_EQ(sites.structure.atoms[i].position.z, 0.0);
      sum += sites.structure.atoms[i].position;
    }
    EXPECT_NEAR(sum.x, 0.0, 1e-9);
    EXPECT_NEAR(sum.y, 0.0, 1e-9);
    // Sorted by rounded y, then rounded x.
    for (std::size_t i = 1; i < sites.structure.atoms.size(); ++i) {
      const Vec3& p = sites.structure.atoms[i - 1].position;
      const Vec3& q = sites.structure.atoms[i].position;
      // Comparing whole thousandths makes atoms whose y differs by floating-point noise count as
      // one row, which is then ordered by x. The comparison is strict, so two atoms at the same
      // spot would fail as well.
      EXPECT_TRUE(std::llround(1000 * p.y) < std::llround(1000 * q.y) ||
                  (std::llround(1000 * p.y) == std::llround(1000 * q.y) &&
                   std::llround(1000 * p.x) < std::llround(1000 * q.x)));
    }
  }
}

TEST(SubstrateSites, BenzeneForEveryIndexUpToOne) {
  // Indices below one must be raised to 1 before the size is computed, as 6 * m * m would give no
  // atoms for 0 and 54 for -3. The last value is the lowest int32.
  for (const std::int32_t m : {0, -3, 1, -2147483647 - 1}) {
    const SubstrateSites sites = buildSubstrateSites(flake(m));
    ASSERT_EQ(sites.structure.atoms.size(), 6u);
    EXPECT_EQ(sites.edgeCount, 6);
    EXPECT_EQ(sites.basalCount, 0);
    EXPECT_TRUE(sites.basalBonds.empty());
    for (std::size_t i = 0; i < 6; ++i) {
      const Vec3& p = sites.structure.atoms[i].position;
      const Vec3& normal = sites.edgeNormal[i];
      // In a regular hexagon the distance from the centre equals the side length, so dividing a
      // position by the carbon distance gives the unit vector pointing straight outward.
      EXPECT_NEAR(normal.x, p.x / 1.4202816622064793, 1e-12);
      EXPECT_NEAR(normal.y, p.y / 1.4202816622064793, 1e-12);
      EXPECT_EQ(normal.z, 0.0);
    }
  }
}

TEST(SubstrateSites, LargeFlakeIndexClampsToTwelve) {
  const SubstrateSites twelve = buildSubstrateSites(flake(12));
  // The index has to be limited before any arithmetic, since squaring 2147483647 overflows 32
  // bits. At the limit of 12 there are 6 * 12 = 72 edge carbons.
  for (const std::int32_t m : {13, 100, 2147483647}) {
    const SubstrateSites sites = buildSubstrateSites(flake(m));
    EXPECT_EQ(sites.structure.atoms, twelve.structure.atoms);
    EXPECT_EQ(sites.edgeCount, 72);
  }
}

TEST(SubstrateSites, Coronene) {
  const SubstrateSites sites = buildSubstrateSites(flake(2));
  ASSERT_EQ(sites.structure.atoms.size(), 24u);
  EXPECT_EQ(sites.edgeCount, 12);
  EXPECT_EQ(sites.basalCount, 12);
  // The inner ring's six bonds and its six spokes to the three-bonded carbons of the outer ring.
  EXPECT_EQ(sites.basalBonds.size(), 12u);
  double lowest = 1e9;
  for (const Atom& atom : sites.structure.atoms) lowest = std::min(lowest, atom.position.y);
  // Sorting by y puts the bottom row first. Exact equality works because the minimum is taken over
  // the same stored values, atom 0 included.
  EXPECT_EQ(sites.structure.atoms[0].position.y, lowest);
  for (std::size_t i = 0; i < 24; ++i) {
    const Vec3& normal = sites.edgeNormal[i];
    if (sites.isEdge[i] == 0) {
      // Basal atoms have no outward direction and carry a zero vector, so a caller must look at
      // isEdge before treating the normal as a unit vector.
      EXPECT_EQ(normal, Vec3{});
      continue;
    }
    EXPECT_NEAR(std::hypot(normal.x, normal.y), 1.0, 1e-12);
    // Outward: the normal points away from the centre.
    const Vec3& p = sites.structure.atoms[i].position;
    // As the normal has unit length, this keeps it within 60 degrees of the line from the centre.
    // Unlike in benzene, it need not follow that line exactly.
    EXPECT_GT(normal.x * p.x + normal.y * p.y, 0.5 * std::hypot(p.x, p.y));
  }
}

TEST(SubstrateSites, SingleCellSheetFromNonPositiveRepeats) {
  // Repeats of 0 and -2 each count as one, which leaves a single oblique cell with its two
  // carbons.
  const SubstrateSites sites = buildSubstrateSites(sheet(0, -2, false));
  ASSERT_EQ(sites.structure.atoms.size(), 2u);
  EXPECT_TRUE(sites.periodicSheet);
  for (const Atom& atom : sites.structure.atoms) EXPECT_EQ(atom.position.z, 5.0);
  // Each carbon bonds to three images of the other one, yet the lists name atoms and not images,
  // so the bond appears once. The short list does not make either atom an edge atom, as the counts
  // below show.
  EXPECT_EQ(sites.basalBonds, (std::vector<AtomPair>{{0, 1}}));
  EXPECT_EQ(sites.bonded, (std::vector<std::vector<std::int32_t>>{{1}, {0}}));
  EXPECT_EQ(sites.edgeCount, 0);
  EXPECT_EQ(sites.basalCount, 2);
  EXPECT_EQ(sites.structure.cell.a, (Vec3{2.46, 0, 0}));
  EXPECT_EQ(sites.structure.cell.b, (Vec3{1.23, 2.130422493309719, 0}));
  EXPECT_EQ(sites.structure.cell.c, (Vec3{0, 0, 10}));
  EXPECT_EQ(sites.structure.cell.pbc, (std::array<bool, 3>{true, true, true}));
}

TEST(SubstrateSites, SheetLayoutAndBonds) {
  const SubstrateSites sites = buildSubstrateSites(sheet(3, 2, true));
  ASSERT_EQ(sites.structure.atoms.size(), 24u);
  // iA outer, iB inner, basis innermost.
  EXPECT_EQ(sites.structure.atoms[4].position, (Vec3{0.0, 4.260844986619438, 5.0}));
  // The index is (iA * 2 + iB) * 4 + basis, so 9 stands for iA = 1, iB = 0 and basis 1: x is one
  // cell width of 2.46 plus the basis offset of 1.23. Atom 4 above is iA = 0, iB = 1 and basis 0.
  EXPECT_EQ(sites.structure.atoms[9].position, (Vec3{2.46 + 1.23, 0.7101408311032397, 5.0}));
  EXPECT_EQ(sites.structure.cell.b, (Vec3{0, 2 * 4.260844986619438, 0}));
  for (const auto& neighbours : sites.bonded) EXPECT_EQ(neighbours.size(), 3u);
  // The 24 carbons have three bonds each, and every bond is shared by two of them: 24 * 3 / 2 =
  // 36.
  EXPECT_EQ(sites.basalBonds.size(), 36u);
  EXPECT_EQ(sites.edgeCount, 0);
  for (const Vec3& normal : sites.edgeNormal) EXPECT_EQ(normal, Vec3{});
}

TEST(SubstrateSites, VacuumBelowOneCountsAsOne) {
  // NaN compares false with any number, so a plain test for a value below 1 would let it through.
  // It must end at 1 just like zero and negative infinity.
  for (const double vacuum : {0.4, 0.0, -7.0, std::nan(""), -HUGE_VAL}) {
    const SubstrateSites sites = buildSubstrateSites(sheet(2, 2, false, vacuum));
    for (const Atom& atom : sites.structure.atoms) EXPECT_EQ(atom.position.z, 1.0);
    EXPECT_EQ(sites.structure.cell.c, (Vec3{0, 0, 2.0}));
  }
}

TEST(SubstrateSites, OversizedRequestsThrowBeforeBuilding) {
  // Four carbons per cell times both repeats exceeds the signed 64-bit range, so the size check
  // itself must not overflow.
  EXPECT_THROW(buildSubstrateSites(sheet(2147483647, 2147483647, true)), std::runtime_error);
  // Oblique cells hold two carbons, so this asks for 4097 * 4096 * 2 = 33562624, above the limit
  // of 16777216.
  EXPECT_THROW(buildSubstrateSites(sheet(4097, 4096, false)), std::runtime_error);
  EXPECT_THROW(buildSubstrate(sheet(100000, 100000, false)), std::runtime_error);
  EXPECT_THROW(buildSubstrateSites(sheet(2, 2, false, INFINITY)), std::runtime_error);
  // This margin is finite, but the cell height is twice the margin, and 2e308 is beyond the
  // largest double.
  EXPECT_THROW(buildSubstrateSites(sheet(2, 2, false, 1e308)), std::runtime_error);
  // The largest margin is itself allowed; just values above it are refused.
  EXPECT_NO_THROW(buildSubstrateSites(sheet(2, 2, false, 1e6)));
  try {
    buildSubstrateSites(sheet(2, 2, false, 1e7));
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "The vacuum margin of 1e+07 Å exceeds the largest margin of 1e+06 Å that keeps atom "
                 "positions precise.");
  }
  try {
    buildSubstrateSites(sheet(100000, 100000, true));
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(
        error.what(),
        "A periodic sheet of 100000 by 100000 rectangular cells exceeds the limit of 16777216 carbons "
        "that the builder can hold in memory.");
  }
}

// The margin is written with every digit it needs, so a margin just above the largest is never
// shown as the largest itself.
TEST(SubstrateSites, VacuumMessagesNeverContradictThemselves) {
  // The nextafter case is the smallest double above the limit, about 1.2e-10 larger, and takes 17
  // significant digits to tell apart from 1e+06.
  const struct {
    double vacuum;
    std::string message;
  } cases[] = {
      {1e7,
       "The vacuum margin of 1e+07 Å exceeds the largest margin of 1e+06 Å that keeps atom positions "
       "precise."},
      {1000000.1,
       "The vacuum margin of 1.0000001e+06 Å exceeds the largest margin of 1e+06 Å that keeps atom positions "
       "precise."},
      {std::nextafter(1e6, 2e6),
       "The vacuum margin of 1.0000000000000001e+06 Å exceeds the largest margin of 1e+06 Å that keeps atom "
       "positions precise."},
      {1234567.891,
       "The vacuum margin of 1.234567891e+06 Å exceeds the largest margin of 1e+06 Å that keeps atom "
       "positions precise."},
      {INFINITY,
       "The vacuum margin of inf Å exceeds the largest margin of 1e+06 Å that keeps atom positions precise."},
  };
  for (const auto& c : cases) {
    try {
      buildSubstrateSites(sheet(2, 2, false, c.vacuum));
      // ADD_FAILURE lets the loop go on to the remaining cases, whereas FAIL would leave the test
      // here.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(Substrate, HydrogenatedCoroneneInVacuumBox) {
  GrapheneOxideOptions options = flake(2);
  options.hydrogenateEdges = true;
  options.vacuum = 6.0;
  const SubstrateSites sites = buildSubstrateSites(options);
  const Structure structure = buildSubstrate(options);
  ASSERT_EQ(structure.atoms.size(), 36u);
  // The hydrogens follow the 24 carbons, one per edge carbon and in the same order. The counter
  // therefore starts at 24 and moves on just for edge atoms, reaching 36 at the end.
  std::size_t hydrogen = 24;
  for (std::size_t i = 0; i < 24; ++i) {
    if (sites.isEdge[i] == 0) continue;
    const Atom& h = structure.atoms[hydrogen++];
    EXPECT_EQ(h.atomicNumber, 1);
    EXPECT_NEAR(norm(h.position - structure.atoms[i].position), 1.09, 1e-12);
  }
  // The box is measured over all atoms, so the outermost hydrogens and not the carbons lie 6 from
  // its sides.
  Vec3 low = structure.atoms[0].position, high = low;
  for (const Atom& atom : structure.atoms) {
    low = {std::min(low.x, atom.position.x), std::min(low.y, atom.position.y),
           std::min(low.z, atom.position.z)};
    high = {std::max(high.x, atom.position.x), std::max(high.y, atom.position.y),
            std::max(high.z, atom.position.z)};
  }
  EXPECT_NEAR(low.x, 6.0, 1e-12);
  EXPECT_NEAR(low.y, 6.0, 1e-12);
  // All atoms share one plane, so the extent along z is zero and the height is the two margins,
  // 12.
  EXPECT_EQ(low.z, 6.0);
  EXPECT_NEAR(structure.cell.a.x - high.x, 6.0, 1e-12);
  EXPECT_NEAR(structure.cell.b.y - high.y, 6.0, 1e-12);
  EXPECT_EQ(structure.cell.c, (Vec3{0, 0, 12.0}));
  // The box gives the flake a cell with volume, but it must remain non-periodic.
  EXPECT_EQ(structure.cell.pbc, (std::array<bool, 3>{false, false, false}));
}

TEST(Substrate, SheetIsReturnedAsBuiltAndFlakeWithoutHydrogens) {
  const GrapheneOxideOptions options = sheet(3, 3, false);
  const Structure structure = buildSubstrate(options);
  // A sheet already has its margin along z from the builder and must not be shifted or boxed a
  // second time, which would break its periodic cell.
  EXPECT_EQ(structure.atoms, buildSubstrateSites(options).structure.atoms);
  EXPECT_TRUE(structure.cell.pbc[0]);
  EXPECT_EQ(buildSubstrate(flake(3)).atoms.size(), 54u);
}

TEST(Substrate, CentreInVacuumBoxWithoutAtomsChangesNothing) {
  Structure empty;
  empty.cell.a = {3, 0, 0};
  empty.cell.pbc = {true, false, true};
  const Structure before = empty;
  // Without atoms there are no bounds to measure, so the cell and its periodic flags have to stay
  // as they were.
  centreInVacuumBox(empty, 4.0);
  EXPECT_EQ(empty.cell, before.cell);
  Structure one;
  one.addAtom({8, {1, 2, 3}});
  EXPECT_THROW(centreInVacuumBox(one, std::nan("")), std::runtime_error);
  centreInVacuumBox(one, 2.5);
  // A single atom has no extent, so it moves to the margin along each axis and the box edge is 2 *
  // 2.5 = 5, wherever the atom was before.
  EXPECT_EQ(one.atoms[0].position, (Vec3{2.5, 2.5, 2.5}));
  EXPECT_EQ(one.cell.c, (Vec3{0, 0, 5.0}));
}

TEST(NanoflakeSeries, CountsNamesAndFormulae) {
  struct Case {
    std::int32_t m;
    std::int32_t carbons;
    std::int32_t edge;
    const char* name;
    const char* formula;
  };
  // Index -5 is treated as 1 and index 13 as 12. The formula has one hydrogen per edge carbon: for
  // m = 7 that is 6 * 49 = 294 carbons and 6 * 7 = 42 hydrogens.
  const Case cases[] = {{-5, 6, 6, "benzene", "C6H6"},
                        {1, 6, 6, "benzene", "C6H6"},
                        {2, 24, 12, "coronene", "C24H12"},
                        {3, 54, 18, "circumcoronene", "C54H18"},
                        {7, 294, 42, "pentacircumcoronene", "C294H42"},
                        {12, 864, 72, "decacircumcoronene", "C864H72"},
                        {13, 864, 72, "decacircumcoronene", "C864H72"}};
  for (const Case& c : cases) {
    EXPECT_EQ(flakeCarbonCount(c.m), c.carbons);
    EXPECT_EQ(flakeEdgeCarbonCount(c.m), c.edge);
    EXPECT_STREQ(flakeName(c.m), c.name);
    EXPECT_EQ(flakeFormula(c.m), c.formula);
  }
}

}  // namespace
}  // namespace tarvelo::test
