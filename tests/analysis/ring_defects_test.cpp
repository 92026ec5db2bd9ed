#include "tarvelo/analysis/ring_defects.hpp"

#include "tarvelo/analysis/neighbour_search.hpp"

#include "analysis/defect_sheets.hpp"
#include "analysis/fixtures.hpp"
#include "error_of.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace tarvelo::test {
namespace {

using core::RingDefectKind;
using core::RingStatistics;
using core::Vec3;

// ---- The sheets --------------------------------------------------------------------------------

/// The sheet's bond along y nearest its middle: its lower atom first.
std::pair<int, int> middleBond(const DefectSheet& sheet) {
  const int i = atomNearest(sheet, {sheet.lengthA / 2, sheet.lengthB / 2, 0});
  for (const int k : neighboursOf(sheet, i))
    if (std::abs(apart(sheet, i, k).x) < 1e-6) return apart(sheet, i, k).y > 0 ? std::pair(i, k) : std::pair(k, i);
  return {i, i};
}

DefectSheet stoneWales(int repeatsA = 6, int repeatsB = 4) {
  DefectSheet sheet = grapheneSheet(repeatsA, repeatsB);
  const auto [i, j] = middleBond(sheet);
  rotateBond(sheet, i, j);
  relax(sheet);
  return sheet;
}

/// Both ends of the middle bond removed; the two neighbours left by each bonded to each other.
DefectSheet divacancy585() {
  DefectSheet sheet = grapheneSheet(6, 4);
  const auto [i, j] = middleBond(sheet);
  std::vector<int> left[2];
  for (const int end : {i, j})
    for (const int k : neighboursOf(sheet, end))
      if (k != i && k != j) left[end == j].push_back(k);
  const std::vector<int> index = removeAtoms(sheet, {i, j});
  for (const auto& pair : left)
    addBond(sheet, index[static_cast<std::size_t>(pair[0])], index[static_cast<std::size_t>(pair[1])]);
  relax(sheet);
  return sheet;
}

/// The 5-8-5 with one of the two octagon bonds that touch no pentagon turned: those are the bonds
/// along y beside the removed one.
DefectSheet divacancy555777() {
  DefectSheet sheet = grapheneSheet(6, 4);
  const auto [i, j] = middleBond(sheet);
  const Vec3 middle = sheet.positions[static_cast<std::size_t>(i)] + apart(sheet, i, j) * 0.5;
  const Vec3 beside = middle + Vec3{std::sqrt(3.0) * bondLength, 0, 0};
  const int k = atomNearest(sheet, beside - Vec3{0, bondLength / 2, 0});
  const int l = atomNearest(sheet, beside + Vec3{0, bondLength / 2, 0});
  sheet = divacancy585();
  // The atoms kept their places apart from the relaxation: find the bond again near them.
  const int a = atomNearest(sheet, beside - Vec3{0, bondLength / 2, 0});
  const int b = atomNearest(sheet, beside + Vec3{0, bondLength / 2, 0});
  EXPECT_NE(k, l);
  rotateBond(sheet, a, b);
  relax(sheet);
  return sheet;
}

/// The middle atom removed and two of its neighbours bonded.
DefectSheet vacancy59() {
  DefectSheet sheet = grapheneSheet(6, 4);
  const int i = middleBond(sheet).first;
  const std::vector<int> n = neighboursOf(sheet, i);
  const std::vector<int> index = removeAtoms(sheet, {i});
  addBond(sheet, index[static_cast<std::size_t>(n[0])], index[static_cast<std::size_t>(n[1])]);
  relax(sheet);
  return sheet;
}

/// Cubic diamond, 2 × 2 × 2 conventional cells.
core::Structure diamond() {
  constexpr double a = 3.567;
  const std::array<Vec3, 4> fcc{Vec3{0, 0, 0}, Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
  core::Structure s;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y)
      for (int z = 0; z < 2; ++z)
        for (const Vec3& f : fcc)
          for (const double q : {0.0, 0.25})
            s.addAtom({6, (f + Vec3{x + q, y + q, z + q}) * a});
  s.cell.a = {2 * a, 0, 0};
  s.cell.b = {0, 2 * a, 0};
  s.cell.c = {0, 0, 2 * a};
  s.cell.pbc = {true, true, true};
  return s;
}

// ---- An independent count: every combination of rings the definitions allow -----------------

using Bond = std::pair<int, int>;

std::set<Bond> bondsOf(std::span<const std::int32_t> ring) {
  std::set<Bond> bonds;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const int a = ring[k], b = ring[(k + 1) % ring.size()];
    bonds.insert({std::min(a, b), std::max(a, b)});
  }
  return bonds;
}

std::vector<Bond> common(const std::set<Bond>& l, const std::set<Bond>& r) {
  std::vector<Bond> out;
  std::set_intersection(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(out));
  return out;
}

/// The defects of each kind, as combinations of rings that fit the definitions; in the sheets here
/// no ring could take part in two, so this is the count.
std::array<std::int64_t, 4> referenceCounts(const RingStatistics& stats) {
  std::vector<std::set<Bond>> bonds;
  std::vector<std::size_t> of[10];
  for (std::size_t r = 0; r < stats.ringCount(); ++r) {
    bonds.push_back(bondsOf(stats.ring(r)));
    if (stats.ringSize(r) < 10) of[stats.ringSize(r)].push_back(r);
  }
  auto share = [&](std::size_t l, std::size_t r) { return !common(bonds[l], bonds[r]).empty(); };
  auto holds = [&](std::size_t r, int atom) {
    const auto atoms = stats.ring(r);
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
  };
  std::array<std::int64_t, 4> counts{};
  for (const std::size_t h1 : of[7])
    for (const std::size_t h2 : of[7]) {
      if (h2 <= h1 || common(bonds[h1], bonds[h2]).size() != 1) continue;
      std::size_t between = 0;
      for (const std::size_t p : of[5]) between += share(p, h1) && share(p, h2) ? 1 : 0;
      counts[0] += static_cast<std::int64_t>(between * (between - (between > 0 ? 1 : 0)) / 2);
    }
  for (const std::size_t o : of[8]) {
    const auto atoms = stats.ring(o);
    for (const std::size_t p : of[5])
      for (const std::size_t q : of[5]) {
        if (q <= p) continue;
        const auto x = common(bonds[o], bonds[p]), y = common(bonds[o], bonds[q]);
        if (x.size() != 1 || y.size() != 1) continue;
        // Opposite bonds of an octagon: their first atoms four places apart.
        auto place = [&](const Bond& b) {
          const auto at = [&](int a) { return std::find(atoms.begin(), atoms.end(), a) - atoms.begin(); };
          const auto i = at(b.first), j = at(b.second);
          return (j - i + 8) % 8 == 1 ? i : j;
        };
        counts[1] += (place(x[0]) - place(y[0]) + 8) % 8 == 4 ? 1 : 0;
      }
  }
  for (const std::size_t h1 : of[7])
    for (const std::size_t h2 : of[7])
      for (const std::size_t h3 : of[7]) {
        if (!(h1 < h2 && h2 < h3) || !share(h1, h2) || !share(h2, h3) || !share(h1, h3)) continue;
        const auto b12 = common(bonds[h1], bonds[h2])[0], b23 = common(bonds[h2], bonds[h3])[0],
                   b13 = common(bonds[h1], bonds[h3])[0];
        // The centre: the atom all three shared bonds hold.
        for (const int centre : {b12.first, b12.second}) {
          auto touches = [&](const Bond& b) { return b.first == centre || b.second == centre; };
          if (!touches(b23) || !touches(b13)) continue;
          auto far = [&](const Bond& b) { return b.first == centre ? b.second : b.first; };
          std::int64_t ways = 0;
          for (const std::size_t p1 : of[5])
            for (const std::size_t p2 : of[5])
              for (const std::size_t p3 : of[5]) {
                if (p1 == p2 || p2 == p3 || p1 == p3) continue;
                ways += share(p1, h1) && share(p1, h2) && holds(p1, far(b12)) && share(p2, h2) && share(p2, h3) &&
                                holds(p2, far(b23)) && share(p3, h1) && share(p3, h3) && holds(p3, far(b13))
                            ? 1
                            : 0;
              }
          counts[2] += ways;
        }
      }
  for (const std::size_t n : of[9])
    for (const std::size_t p : of[5]) counts[3] += share(n, p) ? 1 : 0;
  return counts;
}

/// The sheet's bonds as a distance search finds them: the relaxation must have made exactly those
/// written, or the sheet is not the defect it is meant to be.
std::set<Bond> foundBonds(const core::Structure& s) {
  std::set<Bond> out;
  for (const core::NeighbourPair& p : core::findNeighbourPairs(s, true, 1.15)) out.insert({p.i, p.j});
  return out;
}

struct SheetCase {
  const char* name;
  std::function<DefectSheet()> build;
  std::array<std::int64_t, 4> counts;
  std::vector<std::pair<int, std::int64_t>> rings;  ///< size, count for the sizes other than 6
  std::size_t defectAtoms;                          ///< atoms in the defect's rings
};

TEST(RingDefects, EachDefectOfASheetIsFoundOnce) {
  const std::vector<SheetCase> cases{
      {"Stone-Wales", [] { return stoneWales(); }, {1, 0, 0, 0}, {{5, 2}, {7, 2}}, 16},
      {"5-8-5", divacancy585, {0, 1, 0, 0}, {{5, 2}, {8, 1}}, 14},
      {"555-777", divacancy555777, {0, 0, 1, 0}, {{5, 3}, {7, 3}}, 22},
      {"5-9", vacancy59, {0, 0, 0, 1}, {{5, 1}, {9, 1}}, 12},
      {"graphene", [] { return grapheneSheet(6, 4); }, {0, 0, 0, 0}, {}, 0},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DefectSheet sheet = c.build();
    const core::Structure s = structureOf(sheet);
    ASSERT_EQ(foundBonds(s), sheet.bonds);
    const RingStatistics stats = core::findShortestPathRings(s, 12);
    for (int size = 3; size <= 12; ++size) {
      if (size == 6) continue;
      std::int64_t expected = 0;
      for (const auto& [k, count] : c.rings) expected = k == size ? count : expected;
      EXPECT_EQ(stats.counts[static_cast<std::size_t>(size - 3)], expected) << size;
    }
    const core::RingDefects defects = core::findRingDefects(stats);
    EXPECT_EQ(defects.counts, c.counts);
    EXPECT_EQ(referenceCounts(stats), c.counts);
    const std::vector<std::uint8_t> atoms = core::ringDefectAtoms(defects, stats, s.atoms.size());
    std::size_t marked = 0;
    for (const std::uint8_t k : atoms) marked += k != 0 ? 1 : 0;
    EXPECT_EQ(marked, c.defectAtoms);
    for (const core::RingDefect& d : defects.defects)
      for (const std::int32_t r : d.rings)
        for (const std::int32_t a : stats.ring(static_cast<std::size_t>(r)))
          EXPECT_EQ(atoms[static_cast<std::size_t>(a)], static_cast<std::uint8_t>(d.kind));
  }
}

TEST(RingDefects, DiamondHasNone) {
  const RingStatistics stats = core::findShortestPathRings(diamond(), 12);
  EXPECT_GT(stats.counts[3], 0);
  EXPECT_EQ(core::findRingDefects(stats).counts, (std::array<std::int64_t, 4>{}));
}

TEST(RingDefects, DefectsApartAreEachCountedWhateverTheAtomOrder) {
  // A Stone-Wales turn and a 5-9 vacancy half a sheet apart.
  DefectSheet sheet = grapheneSheet(12, 4);
  const int i = atomNearest(sheet, {sheet.lengthA / 4, sheet.lengthB / 2, 0});
  for (const int k : neighboursOf(sheet, i))
    if (std::abs(apart(sheet, i, k).x) < 1e-6) {
      rotateBond(sheet, i, k);
      break;
    }
  const int v = atomNearest(sheet, {3 * sheet.lengthA / 4, sheet.lengthB / 2, 0});
  const std::vector<int> n = neighboursOf(sheet, v);
  const std::vector<int> index = removeAtoms(sheet, {v});
  addBond(sheet, index[static_cast<std::size_t>(n[0])], index[static_cast<std::size_t>(n[1])]);
  relax(sheet);
  core::Structure s = structureOf(sheet);
  ASSERT_EQ(foundBonds(s), sheet.bonds);
  const std::array<std::int64_t, 4> expected{1, 0, 0, 1};
  const RingStatistics stats = core::findShortestPathRings(s, 12);
  EXPECT_EQ(core::findRingDefects(stats).counts, expected);
  EXPECT_EQ(referenceCounts(stats), expected);
  // Reversed atoms: the rings are written from other atoms, the defects stay.
  std::reverse(s.atoms.begin(), s.atoms.end());
  EXPECT_EQ(core::findRingDefects(core::findShortestPathRings(s, 12)).counts, expected);
}

TEST(RingDefects, ADefectWithRingsLargerThanAskedForIsNotSeen) {
  const core::Structure s = structureOf(vacancy59());
  EXPECT_EQ(core::findRingDefects(core::findShortestPathRings(s, 8)).counts, (std::array<std::int64_t, 4>{}));
  EXPECT_EQ(core::findRingDefects(core::findShortestPathRings(s, 9)).counts, (std::array<std::int64_t, 4>{0, 0, 0, 1}));
}

TEST(RingDefects, RingsOfACellABondAcrossKeepTheImagesOfTheirAtoms) {
  // One cell across along x: each atom is bonded twice to one neighbour, through two images, and
  // only the shifts tell which bonds a ring runs along.
  const core::Structure s = rectangularGraphene(1, 4, {true, true, false});
  const RingStatistics stats = core::findShortestPathRings(s, 12);
  ASSERT_EQ(stats.ringShifts.size(), stats.ringAtoms.size());
  std::set<std::tuple<int, int, std::int64_t, std::int64_t>> bonds;
  for (const core::NeighbourPair& p : core::findNeighbourPairs(s, true, 1.15)) {
    const auto na = std::llround(p.translation.x / s.cell.a.x), nb = std::llround(p.translation.y / s.cell.b.y);
    bonds.insert({p.i, p.j, na, nb});
    bonds.insert({p.j, p.i, -na, -nb});
  }
  for (std::size_t r = 0; r < stats.ringCount(); ++r) {
    const std::size_t from = stats.ringOffsets[r], n = static_cast<std::size_t>(stats.ringSize(r));
    EXPECT_EQ(stats.ringShifts[from], core::LatticeShift{});
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t a = from + k, b = from + (k + 1) % n;
      EXPECT_TRUE(bonds.count({stats.ringAtoms[a], stats.ringAtoms[b], stats.ringShifts[b].na - stats.ringShifts[a].na,
                               stats.ringShifts[b].nb - stats.ringShifts[a].nb}))
          << "ring " << r << " bond " << k;
    }
  }
  EXPECT_EQ(core::findRingDefects(stats).counts, (std::array<std::int64_t, 4>{}));
  // A sheet of the usual size keeps no shifts.
  EXPECT_TRUE(core::findShortestPathRings(structureOf(grapheneSheet(3, 2)), 12).ringShifts.empty());
}

TEST(RingDefects, AtomsOfRingsOutsideTheFrameAreRefused) {
  const RingStatistics stats = core::findShortestPathRings(structureOf(stoneWales()), 12);
  const core::RingDefects defects = core::findRingDefects(stats);
  EXPECT_EQ(errorOf([&] { core::ringDefectAtoms(defects, stats, 10); }).rfind("The rings name atom ", 0), 0u);
}

}  // namespace
}  // namespace tarvelo::test
