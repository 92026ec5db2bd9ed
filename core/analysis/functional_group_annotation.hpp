#pragma once

#include "tarvelo/analysis/functional_groups.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Two hydroxyls on the two carbons of one bond, on opposite faces of the sheet.
struct HydroxylPair {
  std::int32_t first = 0;   ///< index into the group list
  std::int32_t second = 0;  ///< index into the group list; first < second

  friend bool operator==(const HydroxylPair&, const HydroxylPair&) = default;
};

/// Greedy pairing in group order: each unpaired hydroxyl takes the first later unpaired hydroxyl
/// whose carbon is bonded to its own and whose oxygen lies on the other side along z. The bonds are
/// those of findNeighbourPairs(structure, true, 1.15); throws what it throws.
TARVELO_CORE_EXPORT std::vector<HydroxylPair> pairHydroxylGroups(const Structure& structure,
                                                                 const std::vector<FunctionalGroup>& groups);

/// Writes the scalar arrays "go_group" (kind code), "go_group_id" (group index) and "go_pair_id"
/// (hydroxyl pair index) from the structure's geometry; -1 where an atom is in no group or pair.
/// The bonds are those of findNeighbourPairs(structure, true, 1.15); throws what it throws.
TARVELO_CORE_EXPORT void annotateFunctionalGroups(Structure& structure);

}  // namespace tarvelo::core
