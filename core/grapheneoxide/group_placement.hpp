#pragma once

#include "tarvelo/analysis/functional_group_kind.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/grapheneoxide/graphene_oxide_options.hpp"
#include "tarvelo/grapheneoxide/random_source.hpp"
#include "tarvelo/grapheneoxide/substrate_sites.hpp"
#include "tarvelo/structure/atom.hpp"
#include "tarvelo/structure/atom_pair.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvelo::core {

namespace detail {
struct PlacementMemory;
}  // namespace detail

/// Placement constants: the closest approach of a new atom to an atom of a nearby group (Å),
/// the free sites one call may try, and one full turn of azimuth.
namespace placement {
inline constexpr double clashDistance = 1.55;         ///< Å
inline constexpr std::int32_t maxFailedSites = 32;    ///< sites a call may fail on
inline constexpr double fullTurn = 6.283185307179586;  ///< 2π
}  // namespace placement

/// Bookkeeping of one builder call: which carbons carry which group, the atoms added so far and
/// the shuffled site lists with their cursors. Sites are visited in an order fixed by the seed.
struct TARVELO_CORE_EXPORT PlacementState {
  const SubstrateSites& sites;           ///< the substrate, which must outlive the state
  std::vector<std::int32_t> kindOf;      ///< per substrate atom: FunctionalGroupKind code, −1 = free
  std::vector<std::int32_t> groupOf;     ///< per substrate atom: group number, −1 = free
  std::vector<std::int32_t> pairOf;      ///< per substrate atom: hydroxyl pair number, −1 = none
  std::vector<std::int32_t> basalSites;  ///< non-edge carbons, shuffled
  std::vector<std::int32_t> edgeSites;   ///< edge carbons, shuffled
  std::vector<AtomPair> bondSites;       ///< basal bonds, shuffled
  std::uint64_t basalCursor = 0;         ///< entries before it are taken
  std::uint64_t edgeCursor = 0;          ///< the same for edgeSites
  std::uint64_t pairCursor = 0;          ///< the same for bondSites
  std::vector<std::vector<std::int32_t>> attached;  ///< per substrate atom: indices into newAtoms
  std::vector<Atom> newAtoms;                       ///< in order of acceptance
  std::vector<std::int32_t> newKind;                ///< per new atom, −1 = not in a group
  std::vector<std::int32_t> newGroup;               ///< per new atom, −1 = not in a group
  std::vector<std::int32_t> newPair;                ///< per new atom, −1 = not in a hydroxyl pair
  std::int32_t groupCounter = 0;                    ///< next group number
  std::int32_t pairCounter = 0;                     ///< next pair number
  RandomSource random;              ///< seeded with GrapheneOxideOptions::seed
  bool bothFaces = false;           ///< see GrapheneOxideOptions::bothFaces
  bool hydroxylPairs = false;       ///< see GrapheneOxideOptions::hydroxylPairs
  bool removeBlockedSites = false;  ///< see GrapheneOxideOptions::removeBlockedSites
  /// The placement's own memory of skipped and blocked sites; not part of the interface, and
  /// right only while groups are only ever added through placeGroup.
  std::unique_ptr<detail::PlacementMemory> memory;

  /// Seeds the random source and shuffles basal sites, edge sites and bonds, in that order.
  PlacementState(const SubstrateSites& substrate, const GrapheneOxideOptions& options);
  ~PlacementState();
  /// Takes over the bookkeeping and the placement's memory; the source is left without it.
  PlacementState(PlacementState&&) noexcept;
};

/// Places one group of the kind (with hydroxylPairs, one pair of hydroxyls); returns the groups
/// placed: 0, 1, or 2 for a pair. By default a call tries at most 32 free sites, and a free site
/// whose trials all fail stays in its list and is tried again by later calls. With
/// removeBlockedSites such a site leaves the kind's list for good and does not count against the
/// call, which goes on until a group is placed or the list ends. Throws std::runtime_error for a
/// kind code outside 0..3.
TARVELO_CORE_EXPORT std::int32_t placeGroup(PlacementState& state, FunctionalGroupKind kind);

/// Moves the kind's cursor past taken sites and tells whether any site is left (with
/// removeBlockedSites, any site not removed for the kind). Throws std::runtime_error for a kind code
/// outside 0..3.
TARVELO_CORE_EXPORT bool hasFreeSite(PlacementState& state, FunctionalGroupKind kind);

}  // namespace tarvelo::core
