#include "tarvelo/grapheneoxide/group_placement.hpp"

#include "tarvelo/grapheneoxide/detail/placement_memory.hpp"
#include "tarvelo/grapheneoxide/functional_group_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

namespace tarvelo::core {
namespace {

bool occupied(const PlacementState& state, std::int32_t atom) {
  return state.kindOf[static_cast<std::size_t>(atom)] >= 0;
}

bool taken(const PlacementState& state, const AtomPair& bond) {
  return occupied(state, bond.first) || occupied(state, bond.second);
}

// The first position at or after `from` whose entry is not taken. Taken entries stay taken, so
// each one is examined once: later scans jump over the runs recorded in `skip`.
template <typename IsTaken>
std::uint64_t nextFree(detail::SkipLinks& skip, std::uint64_t from, std::uint64_t size, IsTaken isTaken) {
  if (skip.size() != size + 1) {
    skip.resize(size + 1);
    for (std::uint64_t i = 0; i <= size; ++i) skip[i] = i;
  }
  const auto root = [&skip](std::uint64_t i) {
    std::uint64_t r = i;
    while (skip[r] != r) r = skip[r];
    while (skip[i] != r) {
      const std::uint64_t next = skip[i];
      skip[i] = r;
      i = next;
    }
    return r;
  };
  std::uint64_t i = root(std::min(from, size));
  while (i < size && isTaken(i)) {
    skip[i] = i + 1;
    i = root(i + 1);
  }
  return i;
}

// Which list a kind's sites come from.
enum class SiteList { Basal, Edge, Bonds };

SiteList siteListOf(const PlacementState& state, FunctionalGroupKind kind) {
  if (kind == FunctionalGroupKind::Epoxide) return SiteList::Bonds;
  if (kind == FunctionalGroupKind::Hydroxyl) return state.hydroxylPairs ? SiteList::Bonds : SiteList::Basal;
  return SiteList::Edge;
}

std::uint64_t listSize(const PlacementState& state, SiteList list) {
  switch (list) {
    case SiteList::Basal: return state.basalSites.size();
    case SiteList::Edge: return state.edgeSites.size();
    case SiteList::Bonds: return state.bondSites.size();
  }
  return 0;
}

std::uint64_t nextUntaken(PlacementState& state, SiteList list, detail::SkipLinks& skip, std::uint64_t from) {
  if (list == SiteList::Bonds)
    return nextFree(skip, from, state.bondSites.size(),
                    [&](std::uint64_t i) { return taken(state, state.bondSites[i]); });
  const std::vector<std::int32_t>& atoms = list == SiteList::Basal ? state.basalSites : state.edgeSites;
  return nextFree(skip, from, atoms.size(), [&](std::uint64_t i) { return occupied(state, atoms[i]); });
}

// The first entry at or after `from` whose site is free: the cursor's walk.
std::uint64_t nextFreeSite(PlacementState& state, SiteList list, std::uint64_t from) {
  detail::PlacementMemory& memory = *state.memory;
  detail::SkipLinks& skip = list == SiteList::Basal  ? memory.basalSkip
                            : list == SiteList::Edge ? memory.edgeSkip
                                                     : memory.bondSkip;
  return nextUntaken(state, list, skip, from);
}

// The first entry at or after `from` that a call for the kind visits: a free site, which with
// removeBlockedSites must also not have been removed for the kind.
std::uint64_t nextCandidate(PlacementState& state, FunctionalGroupKind kind, std::uint64_t from) {
  const SiteList list = siteListOf(state, kind);
  if (!state.removeBlockedSites) return nextFreeSite(state, list, from);
  return nextUntaken(state, list, state.memory->removedSkip[static_cast<std::size_t>(kind)], from);
}

// Ends the call after the last failure it may have; with removeBlockedSites the failed entry
// (a free entry, so not yet skipped) leaves the kind's list instead, and the call goes on.
bool giveUpAfterFailure(PlacementState& state, FunctionalGroupKind kind, std::uint64_t entry,
                        std::int32_t& failures) {
  if (!state.removeBlockedSites) return ++failures == placement::maxFailedSites;
  state.memory->removedSkip[static_cast<std::size_t>(kind)][entry] = entry + 1;
  return false;
}

std::uint64_t& cursorOf(PlacementState& state, SiteList list) {
  switch (list) {
    case SiteList::Basal: return state.basalCursor;
    case SiteList::Edge: return state.edgeCursor;
    case SiteList::Bonds: break;
  }
  return state.pairCursor;
}

// Moves the kind's cursor past taken entries; returns where the call's walk starts.
std::uint64_t startOfWalk(PlacementState& state, FunctionalGroupKind kind) {
  const SiteList list = siteListOf(state, kind);
  std::uint64_t& cursor = cursorOf(state, list);
  cursor = nextFreeSite(state, list, cursor);
  return state.removeBlockedSites ? nextCandidate(state, kind, cursor) : cursor;
}

// The clash rule: the distance, with the in-plane minimum image on a sheet, below 1.55 Å. The
// square root is taken only near the threshold, where it decides.
bool tooCloseAtoms(const PlacementState& state, const Vec3& a, const Vec3& b) {
  Vec3 d = a - b;
  if (state.sites.periodicSheet) d = inPlaneMinimumImage(d, state.sites.structure.cell);
  const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
  constexpr double limitSquared = placement::clashDistance * placement::clashDistance;
  if (squared > limitSquared * 1.000001) return false;
  if (squared < limitSquared * 0.999999) return true;
  return std::sqrt(squared) < placement::clashDistance;
}

// Appends the positions of the atoms of groups bound to carbons near the site. Gathered once per
// site, they serve every trial orientation there.
void gatherNearbyAtoms(const PlacementState& state, std::int32_t site, std::vector<Vec3>& positions) {
  for (const std::int32_t carbon : state.sites.nearby[static_cast<std::size_t>(site)]) {
    for (const std::int32_t index : state.attached[static_cast<std::size_t>(carbon)]) {
      positions.push_back(state.newAtoms[static_cast<std::size_t>(index)].position);
    }
  }
}

// True when an atom of the candidate comes too close to one of the gathered atoms.
bool clashes(const PlacementState& state, std::span<const Atom> candidate,
             const std::vector<Vec3>& nearbyAtoms) {
  for (const Vec3& other : nearbyAtoms) {
    for (const Atom& atom : candidate) {
      if (tooCloseAtoms(state, atom.position, other)) return true;
    }
  }
  return false;
}

bool tooClose(const PlacementState& state, std::span<const Atom> first, std::span<const Atom> second) {
  for (const Atom& a : first) {
    for (const Atom& b : second) {
      if (tooCloseAtoms(state, a.position, b.position)) return true;
    }
  }
  return false;
}

void commit(PlacementState& state, std::span<const Atom> atoms, std::initializer_list<std::int32_t> carbons,
            FunctionalGroupKind kind, std::int32_t pair) {
  const auto code = static_cast<std::int32_t>(kind);
  const std::int32_t group = state.groupCounter++;
  for (const std::int32_t carbon : carbons) {
    const auto c = static_cast<std::size_t>(carbon);
    state.kindOf[c] = code;
    state.groupOf[c] = group;
    state.pairOf[c] = pair;
  }
  for (const Atom& atom : atoms) {
    const auto index = static_cast<std::int32_t>(state.newAtoms.size());
    state.newAtoms.push_back(atom);
    state.newKind.push_back(code);
    state.newGroup.push_back(group);
    state.newPair.push_back(pair);
    for (const std::int32_t carbon : carbons)
      state.attached[static_cast<std::size_t>(carbon)].push_back(index);
  }
}

double drawFace(PlacementState& state) {
  if (!state.bothFaces) return 1.0;
  return uniform01(state.random) < 0.5 ? 1.0 : -1.0;
}

const Vec3& positionOf(const PlacementState& state, std::int32_t atom) {
  return state.sites.structure.atoms[static_cast<std::size_t>(atom)].position;
}

std::uint8_t faceBit(double face) { return face > 0.0 ? 1 : 2; }

bool hydroxylFaceKnownBlocked(const PlacementState& state, std::int32_t carbon, double face) {
  return (state.memory->hydroxylFaceBlocked[static_cast<std::size_t>(carbon)] & faceBit(face)) != 0;
}

// Whether a hydroxyl oxygen on the carbon's face clashes with the gathered atoms; a clash is
// remembered, as no later group can clear it.
bool hydroxylOxygenClashes(PlacementState& state, std::int32_t carbon, double face,
                           const std::vector<Vec3>& nearbyAtoms) {
  const auto atoms = hydroxylAtoms(positionOf(state, carbon), face, 0.0);
  if (!clashes(state, std::span<const Atom>(atoms.data(), 1), nearbyAtoms)) return false;
  state.memory->hydroxylFaceBlocked[static_cast<std::size_t>(carbon)] |= faceBit(face);
  return true;
}

std::int32_t placeEpoxide(PlacementState& state) {
  constexpr FunctionalGroupKind kind = FunctionalGroupKind::Epoxide;
  std::vector<std::uint8_t>& blocked = state.memory->epoxideBlocked;
  if (blocked.size() != state.bondSites.size()) blocked.assign(state.bondSites.size(), 0);
  std::int32_t failures = 0;
  std::vector<Vec3> nearbyAtoms;
  for (std::uint64_t i = startOfWalk(state, kind); i < state.bondSites.size();
       i = nextCandidate(state, kind, i + 1)) {
    const AtomPair bond = state.bondSites[i];
    const double face = drawFace(state);
    // A bond that failed before fails again: its trials are the same and the atoms around only grow.
    if (blocked[i] == 0) {
      nearbyAtoms.clear();
      gatherNearbyAtoms(state, bond.first, nearbyAtoms);
      gatherNearbyAtoms(state, bond.second, nearbyAtoms);
      const Vec3& p1 = positionOf(state, bond.first);
      const Vec3& p2 = positionOf(state, bond.second);
      const int trials = state.bothFaces ? 2 : 1;
      for (int trial = 0; trial < trials; ++trial) {
        const double trialFace = trial == 0 ? face : -face;
        const Atom oxygen =
            epoxideAtom(p1, p2, trialFace, state.sites.periodicSheet, state.sites.structure.cell);
        const std::span<const Atom> candidate(&oxygen, 1);
        if (!clashes(state, candidate, nearbyAtoms)) {
          commit(state, candidate, {bond.first, bond.second}, FunctionalGroupKind::Epoxide, -1);
          return 1;
        }
      }
      blocked[i] = 1;
    }
    if (giveUpAfterFailure(state, kind, i, failures)) return 0;
  }
  return 0;
}

std::int32_t placeHydroxylPair(PlacementState& state) {
  constexpr FunctionalGroupKind kind = FunctionalGroupKind::Hydroxyl;
  std::int32_t failures = 0;
  std::vector<Vec3> nearFirst;
  std::vector<Vec3> nearSecond;
  for (std::uint64_t i = startOfWalk(state, kind); i < state.bondSites.size();
       i = nextCandidate(state, kind, i + 1)) {
    const AtomPair bond = state.bondSites[i];
    const double faceA = uniform01(state.random) < 0.5 ? 1.0 : -1.0;
    const double faceB = -faceA;
    // The faces, and so the two oxygens, stay fixed over the trials: when an oxygen clashes no
    // trial can pass, though each still draws its azimuths.
    bool oxygenBlocked = hydroxylFaceKnownBlocked(state, bond.first, faceA) ||
                         hydroxylFaceKnownBlocked(state, bond.second, faceB);
    if (!oxygenBlocked) {
      nearFirst.clear();
      gatherNearbyAtoms(state, bond.first, nearFirst);
      oxygenBlocked = hydroxylOxygenClashes(state, bond.first, faceA, nearFirst);
    }
    if (!oxygenBlocked) {
      nearSecond.clear();
      gatherNearbyAtoms(state, bond.second, nearSecond);
      oxygenBlocked = hydroxylOxygenClashes(state, bond.second, faceB, nearSecond);
    }
    for (int trial = 0; trial < 3; ++trial) {
      const double azimuthA = placement::fullTurn * uniform01(state.random);
      const double azimuthB = placement::fullTurn * uniform01(state.random);
      if (oxygenBlocked) continue;
      const auto a = hydroxylAtoms(positionOf(state, bond.first), faceA, azimuthA);
      const auto b = hydroxylAtoms(positionOf(state, bond.second), faceB, azimuthB);
      if (!clashes(state, a, nearFirst) && !clashes(state, b, nearSecond) && !tooClose(state, a, b)) {
        const std::int32_t pair = state.pairCounter++;
        commit(state, a, {bond.first}, FunctionalGroupKind::Hydroxyl, pair);
        commit(state, b, {bond.second}, FunctionalGroupKind::Hydroxyl, pair);
        return 2;
      }
    }
    if (giveUpAfterFailure(state, kind, i, failures)) return 0;
  }
  return 0;
}

// The first passing trial orientation at carbon c, committed; false when every trial clashes.
bool placeAtCarbon(PlacementState& state, FunctionalGroupKind kind, std::int32_t c,
                   std::vector<Vec3>& nearbyAtoms) {
  const double face = drawFace(state);
  const double azimuth = placement::fullTurn * uniform01(state.random);
  const double mirrorDraw = uniform01(state.random);
  const Vec3& p = positionOf(state, c);
  const Vec3& normal = state.sites.edgeNormal[static_cast<std::size_t>(c)];
  nearbyAtoms.clear();
  switch (kind) {
    case FunctionalGroupKind::Hydroxyl: {
      // Three azimuths per face; the oxygen is the same for all three, so a clashing oxygen rules
      // out the whole face at once, in this call and every later one.
      const int faces = state.bothFaces ? 2 : 1;
      bool gathered = false;
      for (int f = 0; f < faces; ++f) {
        const double trialFace = f == 0 ? face : -face;
        if (hydroxylFaceKnownBlocked(state, c, trialFace)) continue;
        if (!gathered) {
          gatherNearbyAtoms(state, c, nearbyAtoms);
          gathered = true;
        }
        if (hydroxylOxygenClashes(state, c, trialFace, nearbyAtoms)) continue;
        for (int k = 3 * f; k < 3 * f + 3; ++k) {
          const auto atoms = hydroxylAtoms(p, trialFace, azimuth + k * group_geometry::azimuthStep);
          if (!clashes(state, std::span<const Atom>(atoms.data() + 1, 1), nearbyAtoms)) {
            commit(state, atoms, {c}, kind, -1);
            return true;
          }
        }
      }
      return false;
    }
    case FunctionalGroupKind::Carboxyl: {
      gatherNearbyAtoms(state, c, nearbyAtoms);
      const CarboxylOrientation first = mirrorDraw < 0.5 ? CarboxylOrientation::A : CarboxylOrientation::B;
      for (const CarboxylOrientation orientation : {first, mirrored(first)}) {
        const auto atoms = carboxylAtoms(p, normal, orientation);
        if (!clashes(state, atoms, nearbyAtoms)) {
          commit(state, atoms, {c}, kind, -1);
          return true;
        }
      }
      return false;
    }
    case FunctionalGroupKind::Carbonyl: {
      // Both trials sit at the same spot; a blocked carbonyl site stays blocked.
      gatherNearbyAtoms(state, c, nearbyAtoms);
      for (int trial = 0; trial < 2; ++trial) {
        const Atom oxygen = carbonylAtom(p, normal);
        const std::span<const Atom> atoms(&oxygen, 1);
        if (!clashes(state, atoms, nearbyAtoms)) {
          commit(state, atoms, {c}, kind, -1);
          return true;
        }
      }
      return false;
    }
    case FunctionalGroupKind::Epoxide: break;
  }
  return false;
}

std::int32_t placeSingle(PlacementState& state, FunctionalGroupKind kind) {
  const std::vector<std::int32_t>& list =
      kind == FunctionalGroupKind::Hydroxyl ? state.basalSites : state.edgeSites;
  std::int32_t failures = 0;
  std::vector<Vec3> nearbyAtoms;
  for (std::uint64_t i = startOfWalk(state, kind); i < list.size(); i = nextCandidate(state, kind, i + 1)) {
    if (placeAtCarbon(state, kind, list[i], nearbyAtoms)) return 1;
    if (giveUpAfterFailure(state, kind, i, failures)) return 0;
  }
  return 0;
}

void checkKind(FunctionalGroupKind kind) {
  if (static_cast<std::uint8_t>(kind) > 3) {
    throw std::runtime_error("The functional group code " + std::to_string(static_cast<int>(kind)) +
                             " is not one of 0 (epoxide), 1 (hydroxyl), 2 (carboxyl) or 3 (carbonyl).");
  }
}

}  // namespace

PlacementState::PlacementState(const SubstrateSites& substrate, const GrapheneOxideOptions& options)
    : sites(substrate),
      bondSites(substrate.basalBonds),
      random(options.seed),
      bothFaces(options.bothFaces),
      hydroxylPairs(options.hydroxylPairs),
      removeBlockedSites(options.removeBlockedSites),
      memory(std::make_unique<detail::PlacementMemory>()) {
  const std::size_t n = substrate.structure.atoms.size();
  kindOf.assign(n, -1);
  groupOf.assign(n, -1);
  pairOf.assign(n, -1);
  attached.resize(n);
  memory->hydroxylFaceBlocked.assign(n, 0);
  memory->epoxideBlocked.assign(bondSites.size(), 0);
  basalSites.reserve(static_cast<std::size_t>(substrate.basalCount));
  edgeSites.reserve(static_cast<std::size_t>(substrate.edgeCount));
  for (std::size_t i = 0; i < n; ++i) {
    (substrate.isEdge[i] != 0 ? edgeSites : basalSites).push_back(static_cast<std::int32_t>(i));
  }
  shuffle(random, basalSites);
  shuffle(random, edgeSites);
  shuffle(random, bondSites);
}

PlacementState::~PlacementState() = default;
PlacementState::PlacementState(PlacementState&&) noexcept = default;

std::int32_t placeGroup(PlacementState& state, FunctionalGroupKind kind) {
  checkKind(kind);
  if (kind == FunctionalGroupKind::Epoxide) return placeEpoxide(state);
  if (kind == FunctionalGroupKind::Hydroxyl && state.hydroxylPairs) return placeHydroxylPair(state);
  return placeSingle(state, kind);
}

bool hasFreeSite(PlacementState& state, FunctionalGroupKind kind) {
  checkKind(kind);
  return startOfWalk(state, kind) < listSize(state, siteListOf(state, kind));
}

}  // namespace tarvelo::core
