#pragma once

#include "tarvelo/analysis/functional_group_kind.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// One detected group; no atom is a member of two groups.
struct FunctionalGroup {
  FunctionalGroupKind kind = FunctionalGroupKind::Epoxide;  ///< which group
  /// Anchor first (the carboxyl carbon, else the oxygen), then the bonded atoms.
  std::vector<std::int32_t> members;

  friend bool operator==(const FunctionalGroup&, const FunctionalGroup&) = default;
};

/// Carboxyls, then epoxides, hydroxyls and carbonyls, each pass in atom order, from the bonds of
/// findNeighbourPairs(structure, true, radiusFactor); an atom claimed by an earlier group joins no
/// later one. Throws what findNeighbourPairs throws.
TARVELO_CORE_EXPORT std::vector<FunctionalGroup> detectFunctionalGroups(const Structure& structure,
                                                                        double radiusFactor);
/// The same from pairs already found with findNeighbourPairs(structure, true, radiusFactor); throws
/// UsageError when a pair names an atom the structure does not have.
TARVELO_CORE_EXPORT std::vector<FunctionalGroup> detectFunctionalGroups(
    const Structure& structure, const std::vector<NeighbourPair>& pairs);

/// Per atom the kind code of the group detectFunctionalGroups puts it in, or -1; empty without
/// atoms. Throws what findNeighbourPairs throws.
TARVELO_CORE_EXPORT std::vector<std::int32_t> atomGroupKinds(const Structure& structure, double radiusFactor);
/// The same from pairs already found with findNeighbourPairs(structure, true, radiusFactor); throws
/// UsageError when a pair names an atom the structure does not have.
TARVELO_CORE_EXPORT std::vector<std::int32_t> atomGroupKinds(const Structure& structure,
                                                             const std::vector<NeighbourPair>& pairs);

}  // namespace tarvelo::core
