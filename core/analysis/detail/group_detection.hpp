#pragma once

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/functional_groups.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core::detail {

/// The group detection of detectFunctionalGroups on a bond network, on up to `threads` threads:
/// per internal atom the kind code of its group, or -1. With `groups`, the groups are also listed,
/// members by input index. With a pool, the kinds' array comes from there. With `counts`, the
/// groups of each kind are counted, by kind code.
LargeBuffer<std::int8_t> detectGroups(const BondNetwork& network, std::vector<FunctionalGroup>* groups,
                                      int threads, BufferPool* pool = nullptr,
                                      std::array<std::int64_t, 4>* counts = nullptr);

/// The kind codes of detectGroups per input atom.
std::vector<std::int32_t> kindsByInput(const BondNetwork& network, const LargeBuffer<std::int8_t>& kind);

}  // namespace tarvelo::core::detail
