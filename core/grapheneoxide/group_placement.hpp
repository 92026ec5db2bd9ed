#pragma once

#include "tarvelo/analysis/functional_group_kind.hpp"
#include "tarvelo/grapheneoxide/graphene_oxide_options.hpp"
#include "tarvelo/grapheneoxide/random_source.hpp"
#include "tarvelo/grapheneoxide/substrate_sites.hpp"
#include "tarvelo/structure/atom.hpp"
#include "tarvelo/structure/atom_pair.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Placement constants: the closest approach of a new atom to an atom of a nearby group (Å),
/// the free sites one call may try, and one full turn of azimuth.
namespace placement {
inline constexpr double clashDistance = 1.55;
inline constexpr std::int32_t maxFailedSites = 32;
inline constexpr double fullTurn = 6.283185307179586;
}  // namespace placement

/// Bookkeeping of one builder call: which carbons carry which group, the atoms added so far and
/// the shuffled site lists with their cursors. Sites are visited in an order fixed by the seed.
struct PlacementState {
  const SubstrateSites& sites;
  std::vector<std::int32_t> kindOf;      ///< per substrate atom: FunctionalGroupKind code, −1 = free
  std::vector<std::int32_t> groupOf;     ///< per substrate atom: group number, −1 = free
  std::vector<std::int32_t> pairOf;      ///< per substrate atom: hydroxyl pair number, −1 = none
  std::vector<std::int32_t> basalSites;  ///< non-edge carbons, shuffled
  std::vector<std::int32_t> edgeSites;   ///< edge carbons, shuffled
  std::vector<AtomPair> bondSites;       ///< basal bonds, shuffled
  std::uint64_t basalCursor = 0;         ///< entries before it are taken
  std::uint64_t edgeCursor = 0;
  std::uint64_t pairCursor = 0;
  std::vector<std::vector<std::int32_t>> attached;  ///< per substrate atom: indices into newAtoms
  std::vector<Atom> newAtoms;                       ///< in order of acceptance
  std::vector<std::int32_t> newKind;                ///< per new atom, −1 = not in a group
  std::vector<std::int32_t> newGroup;               ///< per new atom, −1 = not in a group
  std::vector<std::int32_t> newPair;                ///< per new atom, −1 = not in a hydroxyl pair
  std::int32_t groupCounter = 0;                    ///< next group number
  std::int32_t pairCounter = 0;                     ///< next pair number
  RandomSource random;
  /// Per site list, one entry per position plus an end marker: a position that points past itself
  /// starts a run of taken entries (sites never become free again), so scans step over it at once.
  std::vector<std::uint64_t> basalSkip;
  std::vector<std::uint64_t> edgeSkip;
  std::vector<std::uint64_t> bondSkip;
  /// Per `bondSites` position: 1 once an epoxide there clashed on every face it may take. Groups
  /// are only ever added, so such a bond stays blocked and later visits need not test it again.
  std::vector<std::uint8_t> epoxideBlocked;
  /// Per substrate atom: bit 0 once a hydroxyl oxygen on face +1 clashed, bit 1 on face −1. The
  /// oxygen does not depend on the azimuth, so the face stays ruled out for good.
  std::vector<std::uint8_t> hydroxylFaceBlocked;
  bool bothFaces = false;
  bool hydroxylPairs = false;

  /// Seeds the random source and shuffles basal sites, edge sites and bonds, in that order.
  PlacementState(const SubstrateSites& substrate, const GrapheneOxideOptions& options);
};

/// Places one group of the kind (with hydroxylPairs, one pair of hydroxyls); returns the groups
/// placed: 0, 1, or 2 for a pair. Tries at most 32 free sites per call.
std::int32_t placeGroup(PlacementState& state, FunctionalGroupKind kind);

/// Moves the kind's cursor past taken sites and tells whether any site is left.
bool hasFreeSite(PlacementState& state, FunctionalGroupKind kind);

}  // namespace tarvelo::core
