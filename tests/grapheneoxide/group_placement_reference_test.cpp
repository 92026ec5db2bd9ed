// Placement written out plainly, as the oracle for the library's placement, which skips runs of
// taken sites, gathers nearby atoms once per site, rules out a face by its oxygen alone and
// remembers the bonds and hydroxyl faces found blocked: the same calls must give the same atoms,
// labels, cursors and random state.

#include "tarvelo/grapheneoxide/detail/placement_memory.hpp"
#include "tarvelo/grapheneoxide/functional_group_geometry.hpp"
#include "tarvelo/grapheneoxide/group_placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

// Holds a second copy of the placement state and rebuilds it by direct search, with no shortcuts.
// It keeps only a reference to the substrate, so the SubstrateSites object must outlive it.
struct Reference {
  const SubstrateSites& sites;
  // One entry per substrate carbon. -1 in kindOf marks a free carbon, and occupied() tests just
  // that; pairOf stays -1 for carbons whose group is not part of a hydroxyl pair.
  std::vector<std::int32_t> kindOf, groupOf, pairOf;
  std::vector<std::int32_t> basalSites, edgeSites;
  std::vector<AtomPair> bondSites;
  // Each cursor is a position in its shuffled list with only taken sites before it. A free site
  // that clashed holds the cursor in place, so later calls meet it again.
  std::uint64_t basalCursor = 0, edgeCursor = 0, pairCursor = 0;
  // For each carbon, the indices into newAtoms of the atoms bound to it. An epoxide oxygen is
  // listed under both of its carbons.
  std::vector<std::vector<std::int32_t>> attached;
  std::vector<Atom> newAtoms;
  // These run parallel to newAtoms, one entry per added atom, so they must grow together with it.
  std::vector<std::int32_t> newKind, newGroup, newPair;
  std::int32_t groupCounter = 0, pairCounter = 0;
  RandomSource random;
  bool bothFaces, hydroxylPairs, removeBlocked;
  std::array<std::vector<char>, 4> removed;  // per kind and list position, with removeBlocked

  Reference(const SubstrateSites& s, const GrapheneOxideOptions& options)
      : sites(s),
        bondSites(s.basalBonds),
        random(options.seed),
        bothFaces(options.bothFaces),
        hydroxylPairs(options.hydroxylPairs),
        removeBlocked(options.removeBlockedSites) {
    const std::size_t n = s.structure.atoms.size();
    // Positions from either a carbon list or the bond list index this table. The sum of both sizes
    // bounds them all, so one length serves all four kinds.
    for (auto& list : removed) list.assign(n + bondSites.size(), 0);
    kindOf.assign(n, -1);
    groupOf.assign(n, -1);
    pairOf.assign(n, -1);
    attached.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      (s.isEdge[i] != 0 ? edgeSites : basalSites).push_back(static_cast<std::int32_t>(i));
    // The order of the three shuffles is part of what is compared: they draw from the same
    // generator, so swapping two would change the lists and every later draw.
    shuffle(random, basalSites);
    shuffle(random, edgeSites);
    shuffle(random, bondSites);
  }

  bool occupied(std::int32_t a) const { return kindOf[static_cast<std::size_t>(a)] >= 0; }
  bool taken(const AtomPair& b) const { return occupied(b.first) || occupied(b.second); }
  const Vec3& at(std::int32_t a) const { return sites.structure.atoms[static_cast<std::size_t>(a)].position; }

  // Minimum image distance in the sheet plane; z is never wrapped. The b shift comes first because
  // it also moves x, and only then is x reduced by a, which is taken to lie along x. With a.x = 10
  // and b = (5, 8.66), an offset of (5.2, 8.5) gives t = 1, then (0.2, -0.16), about 0.26 instead
  // of 9.96.
  double distance(const Vec3& a, const Vec3& b) const {
    double dx = a.x - b.x, dy = a.y - b.y;
    if (sites.periodicSheet) {
      const Cell& cell = sites.structure.cell;
      const double t = std::round(dy / cell.b.y);
      dy -= t * cell.b.y;
      dx -= t * cell.b.x;
      dx -= std::round(dx / cell.a.x) * cell.a.x;
    }
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  template <typename Atoms>
  bool clashes(const Atoms& candidate, std::int32_t site) const {
    // Only atoms bound to carbons in the site's nearby list are compared, so an overlap with a
    // group on an unlisted carbon is not seen. The limit is strict: a distance of exactly 1.55 is
    // accepted.
    for (const std::int32_t r : sites.nearby[static_cast<std::size_t>(site)]) {
      for (const std::int32_t a : attached[static_cast<std::size_t>(r)]) {
        for (const Atom& x : candidate) {
          if (distance(x.position, newAtoms[static_cast<std::size_t>(a)].position) < 1.55) return true;
        }
      }
    }
    return false;
  }

  template <typename Atoms>
  void commit(const Atoms& atoms, std::vector<std::int32_t> carbons, std::int32_t kind, std::int32_t pair) {
    // One call makes one group, however many carbons it binds. An epoxide therefore gives both
    // carbons the same group number, while a hydroxyl pair needs two calls and gets two group
    // numbers under one pair number.
    const std::int32_t g = groupCounter++;
    for (const std::int32_t c : carbons) {
      kindOf[static_cast<std::size_t>(c)] = kind;
      groupOf[static_cast<std::size_t>(c)] = g;
      pairOf[static_cast<std::size_t>(c)] = pair;
    }
    for (const Atom& atom : atoms) {
      // The index is stored before the atom is appended, so the current size of newAtoms is the
      // index the atom is about to get.
      for (const std::int32_t c : carbons)
        attached[static_cast<std::size_t>(c)].push_back(static_cast<std::int32_t>(newAtoms.size()));
      newAtoms.push_back(atom);
      newKind.push_back(kind);
      newGroup.push_back(g);
      newPair.push_back(pair);
    }
  }

  bool isRemoved(int code, std::uint64_t i) const { return removeBlocked && removed[code][i] != 0; }

  // Without removal, a call gives up after 32 failed sites; with it, a failed site leaves the
  // kind's list and the call goes on.
  bool giveUp(int code, std::uint64_t i, int& failures) {
    // Only free sites that were tried count here, since taken ones are skipped earlier. The 32nd
    // failure returns true and ends the call, so at most 31 failed sites can precede a success.
    if (!removeBlocked) return ++failures == 32;
    removed[code][i] = 1;
    return false;
  }

  // Looks for a free site without testing for clashes, so true does not promise that place() will
  // succeed. It can advance the cursor, but makes no random draws.
  bool hasFree(FunctionalGroupKind kind) {
    const int code = static_cast<int>(kind);
    if (kind == FunctionalGroupKind::Epoxide || (kind == FunctionalGroupKind::Hydroxyl && hydroxylPairs)) {
      while (pairCursor < bondSites.size() && taken(bondSites[pairCursor])) ++pairCursor;
      // The cursor stops at the first free bond even if that bond has been removed for this kind,
      // so the scan must go on past it. Removal is per kind: a bond removed for epoxides can still
      // be offered to hydroxyl pairs.
      for (std::uint64_t i = pairCursor; i < bondSites.size(); ++i)
        if (!taken(bondSites[i]) && !isRemoved(code, i)) return true;
      return false;
    }
    const bool basal = kind == FunctionalGroupKind::Hydroxyl;
    const auto& list = basal ? basalSites : edgeSites;
    std::uint64_t& cursor = basal ? basalCursor : edgeCursor;
    while (cursor < list.size() && occupied(list[cursor])) ++cursor;
    for (std::uint64_t i = cursor; i < list.size(); ++i)
      if (!occupied(list[i]) && !isRemoved(code, i)) return true;
    return false;
  }

  // A draw is made only when both faces are allowed. Drawing in the one-face case as well would
  // shift every later random number.
  double face() { return bothFaces ? (uniform01(random) < 0.5 ? 1.0 : -1.0) : 1.0; }

  // Returns the number of groups added: 0 on failure, 1 for a single group, 2 for a hydroxyl pair.
  // Candidates are taken in list order from the cursor, and the first that does not clash is
  // committed. Draws made for failed sites stay consumed, so the order of trials decides the
  // random state.
  std::int32_t place(FunctionalGroupKind kind) {
    const int code = static_cast<int>(kind);
    if (kind == FunctionalGroupKind::Epoxide || (kind == FunctionalGroupKind::Hydroxyl && hydroxylPairs)) {
      while (pairCursor < bondSites.size() && taken(bondSites[pairCursor])) ++pairCursor;
      int failures = 0;
      for (std::uint64_t i = pairCursor; i < bondSites.size(); ++i) {
        const AtomPair b = bondSites[i];
        if (taken(b) || isRemoved(code, i)) continue;
        if (kind == FunctionalGroupKind::Epoxide) {
          const double s0 = face();
          for (const double s : {s0, -s0}) {
            // With one face only, s0 is 1, so this stops before the oxygen is tried below the
            // sheet.
            if (s != s0 && !bothFaces) break;
            const std::array<Atom, 1> o{
                epoxideAtom(at(b.first), at(b.second), s, sites.periodicSheet, sites.structure.cell)};
            // The oxygen bridges two carbons whose nearby lists can differ, so both lists must be
            // checked.
            if (!clashes(o, b.first) && !clashes(o, b.second)) {
              commit(o, {b.first, b.second}, code, -1);
              return 1;
            }
          }
        } else {
          // The two hydroxyls always go to opposite faces, so this draw is made even when
          // bothFaces is false. A bond that fails all three trials uses seven draws: this one and
          // two azimuths per trial.
          const double f1 = uniform01(random) < 0.5 ? 1.0 : -1.0;
          for (int trial = 0; trial < 3; ++trial) {
            const double t1 = 6.283185307179586 * uniform01(random);
            const double t2 = 6.283185307179586 * uniform01(random);
            const auto a = hydroxylAtoms(at(b.first), f1, t1);
            const auto c = hydroxylAtoms(at(b.second), -f1, t2);
            // Neither hydroxyl is attached yet, so clashes() cannot see one from the other and
            // they are compared directly.
            bool close = false;
            for (const Atom& x : a) {
              for (const Atom& y : c) close = close || distance(x.position, y.position) < 1.55;
            }
            if (!clashes(a, b.first) && !clashes(c, b.second) && !close) {
              const std::int32_t pair = pairCounter++;
              commit(a, {b.first}, code, pair);
              commit(c, {b.second}, code, pair);
              return 2;
            }
          }
        }
        if (giveUp(code, i, failures)) return 0;
      }
      return 0;
    }
    const bool basal = kind == FunctionalGroupKind::Hydroxyl;
    const auto& list = basal ? basalSites : edgeSites;
    std::uint64_t& cursor = basal ? basalCursor : edgeCursor;
    while (cursor < list.size() && occupied(list[cursor])) ++cursor;
    int failures = 0;
    for (std::uint64_t i = cursor; i < list.size(); ++i) {
      const std::int32_t c = list[i];
      if (occupied(c) || isRemoved(code, i)) continue;
      // The face, when drawn, the azimuth and the orientation value are drawn for every tried site
      // before the kind is looked at. An edge group thus uses up the azimuth draw too, and a
      // hydroxyl the orientation draw.
      const double s0 = face();
      const double theta = 6.283185307179586 * uniform01(random);
      const double v = uniform01(random);
      const Vec3& n = sites.edgeNormal[static_cast<std::size_t>(c)];
      if (kind == FunctionalGroupKind::Hydroxyl) {
        // Steps of a third of a turn give three azimuths on the drawn face. For k = 3 to 5 the
        // angle has gone a full turn further, so the same three azimuths are tried on the other
        // face.
        for (int k = 0; k < (bothFaces ? 6 : 3); ++k) {
          const auto atoms = hydroxylAtoms(at(c), k < 3 ? s0 : -s0, theta + k * 2.0943951023931953);
          if (!clashes(atoms, c)) {
            commit(atoms, {c}, code, -1);
            return 1;
          }
        }
      } else if (kind == FunctionalGroupKind::Carboxyl) {
        const CarboxylOrientation first = v < 0.5 ? CarboxylOrientation::A : CarboxylOrientation::B;
        for (const CarboxylOrientation o : {first, mirrored(first)}) {
          const auto atoms = carboxylAtoms(at(c), n, o);
          if (!clashes(atoms, c)) {
            commit(atoms, {c}, code, -1);
            return 1;
          }
        }
      } else {
        for (int trial = 0; trial < 2; ++trial) {
          const std::array<Atom, 1> atoms{carbonylAtom(at(c), n)};
          if (!clashes(atoms, c)) {
            commit(atoms, {c}, code, -1);
            return 1;
          }
        }
      }
      if (giveUp(code, i, failures)) return 0;
    }
    return 0;
  }
};

// An ASSERT leaves only this helper, so after a mismatch the caller still goes on with its next
// seed or variant.
void expectSameState(PlacementState& state, Reference& reference) {
  ASSERT_EQ(state.newAtoms, reference.newAtoms);
  ASSERT_EQ(state.newKind, reference.newKind);
  ASSERT_EQ(state.newGroup, reference.newGroup);
  ASSERT_EQ(state.newPair, reference.newPair);
  ASSERT_EQ(state.kindOf, reference.kindOf);
  ASSERT_EQ(state.groupOf, reference.groupOf);
  ASSERT_EQ(state.pairOf, reference.pairOf);
  ASSERT_EQ(state.attached, reference.attached);
  ASSERT_EQ(state.basalCursor, reference.basalCursor);
  ASSERT_EQ(state.edgeCursor, reference.edgeCursor);
  ASSERT_EQ(state.pairCursor, reference.pairCursor);
  // Taking a number advances both generators, which is why this comparison comes last.
  ASSERT_EQ(next32(state.random), next32(reference.random));
}

// Random kinds on flakes and sheets until the substrate is crowded, so that failing calls are
// compared too.
void expectSamePlacementsAsTheReference(bool removeBlockedSites) {
  std::vector<GrapheneOxideOptions> substrates;
  for (const std::int32_t m : {3, 7, 12}) {
    GrapheneOxideOptions flake;
    flake.nanoflake = true;
    flake.flakeIndex = m;
    substrates.push_back(flake);
  }
  for (const auto& [a, b, rectangular] :
       {std::tuple{10, 9, false}, std::tuple{4, 6, true}, std::tuple{2, 2, false}}) {
    GrapheneOxideOptions sheet;
    sheet.nanoflake = false;
    sheet.repeatsA = a;
    sheet.repeatsB = b;
    sheet.rectangularCell = rectangular;
    sheet.vacuum = 6.0;
    substrates.push_back(sheet);
  }
  int placedOverall = 0;
  for (GrapheneOxideOptions options : substrates) {
    const SubstrateSites sites = buildSubstrateSites(options);
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      options.seed = seed;
      // Seeds 1 to 4 cover each combination of the two flags once: seed 1 has neither, 2 both
      // faces, 3 pairs, and 4 both.
      options.bothFaces = seed % 2 == 0;
      options.hydroxylPairs = seed >= 3;
      options.removeBlockedSites = removeBlockedSites;
      PlacementState state(sites, options);
      Reference reference(sites, options);
      // Kinds come from a generator of their own, so choosing them does not disturb the stream
      // under comparison.
      RandomSource choices(seed * 7919u);
      for (int call = 0; call < 600; ++call) {
        const auto kind = static_cast<FunctionalGroupKind>(uniformInt(choices, 0, 3));
        const std::int32_t placed = placeGroup(state, kind);
        ASSERT_EQ(placed, reference.place(kind)) << "call " << call;
        placedOverall += placed;
        if (call % 5 == 0) {
          ASSERT_EQ(hasFreeSite(state, kind), reference.hasFree(kind)) << "call " << call;
        }
      }
      expectSameState(state, reference);
    }
  }
  // Guards against a run in which both sides agree merely because nearly every call fails. A
  // hydroxyl pair counts as two here.
  EXPECT_GT(placedOverall, 2000);
}

TEST(GroupPlacementReference, SameAtomsLabelsCursorsAndDraws) { expectSamePlacementsAsTheReference(false); }

TEST(GroupPlacementReference, SameAtomsLabelsCursorsAndDrawsWhenBlockedSitesAreRemoved) {
  expectSamePlacementsAsTheReference(true);
}

// On a large sheet, basal kinds alternate until both keep failing: the blocked free sites pile up
// at the front of the lists (up to 31 before a call gives up), and every later call walks past
// them again, so remembered blocked bonds and faces are met thousands of times.
TEST(GroupPlacementReference, CrowdedLargeSheetWithLongRunsOfBlockedSites) {
  GrapheneOxideOptions options;
  options.nanoflake = false;
  options.repeatsA = 48;
  options.repeatsB = 52;
  options.vacuum = 8.0;
  const SubstrateSites sites = buildSubstrateSites(options);
  for (std::uint32_t variant = 0; variant < 4; ++variant) {
    options.seed = 90 + variant;
    options.bothFaces = variant % 2 == 0;
    options.hydroxylPairs = variant >= 2;
    PlacementState state(sites, options);
    Reference reference(sites, options);
    RandomSource choices(variant + 1);
    std::int32_t failedInARow = 0;
    std::int32_t failedCalls = 0;
    // Forty failures in a row count as crowded; the call limit keeps the loop finite if that state
    // is never reached.
    for (int call = 0; failedInARow < 40 && call < 20000; ++call) {
      const auto kind =
          uniform01(choices) < 0.5 ? FunctionalGroupKind::Epoxide : FunctionalGroupKind::Hydroxyl;
      const std::int32_t placed = placeGroup(state, kind);
      ASSERT_EQ(placed, reference.place(kind)) << "call " << call;
      failedInARow = placed == 0 ? failedInARow + 1 : 0;
      failedCalls += placed == 0 ? 1 : 0;
    }
    expectSameState(state, reference);
    // The closing run supplies 40 failures, so more than 40 means that some call also failed
    // earlier and placement went on after it.
    EXPECT_GT(failedCalls, 40);
    const detail::PlacementMemory& memory = *state.memory;
    // Agreement alone would also hold if nothing were ever remembered, so these counts show that
    // blocked bonds and faces were really recorded.
    EXPECT_GE(std::count(memory.epoxideBlocked.begin(), memory.epoxideBlocked.end(), 1), 20);
    EXPECT_GE(std::count_if(memory.hydroxylFaceBlocked.begin(), memory.hydroxylFaceBlocked.end(),
                            [](std::uint8_t bits) { return bits != 0; }),
              30);
  }
}

}  // namespace
}  // namespace tarvelo::test
