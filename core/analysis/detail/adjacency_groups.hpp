#pragma once

// Group detection from bonded lists already built, for the analyses of a whole frame.

#include "tarvelo/analysis/detail/plain_adjacency.hpp"
#include "tarvelo/analysis/functional_groups.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

std::vector<FunctionalGroup> detectFunctionalGroups(const Structure& structure,
                                                    const PlainAdjacency& adjacency);
std::vector<std::int32_t> atomGroupKinds(const Structure& structure, const PlainAdjacency& adjacency);

}  // namespace tarvelo::core
