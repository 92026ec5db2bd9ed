#pragma once

#include "tarvelo/analysis/chemistry_census.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/buffer_pool.hpp"
#include "tarvelo/analysis/detail/large_buffer.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core::detail {

/// The census of a frame on its bond network, given the kinds and the group counts of
/// detectGroups. With `coordination` and `fragment`, per input atom its
/// bonded neighbours and the index of its piece of the network, pieces numbered by their first
/// atom in input order.
ChemistryCensus takeCensus(const BondNetwork& network, const LargeBuffer<std::int8_t>& kind,
                           const std::array<std::int64_t, 4>& groups, BufferPool* pool,
                           std::vector<std::int32_t>* coordination = nullptr,
                           std::vector<std::int32_t>* fragment = nullptr);

}  // namespace tarvelo::core::detail
