#pragma once

#include "tarvelo/analysis/detail/compact_bonds.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace tarvelo::core {

/// Bonded atoms per atom, images ignored: for each pair in order, j joins the list of i, then i
/// the list of j. An atom bonded to two images of one atom lists it twice.
class PlainAdjacency {
 public:
  PlainAdjacency(std::size_t atomCount, const std::vector<NeighbourPair>& pairs);
  PlainAdjacency(std::size_t atomCount, const LargeBuffer<CompactBond>& bonds);

  std::size_t atomCount() const { return start_.size() - 1; }
  std::span<const std::int32_t> of(std::int32_t atom) const {
    return {entries_.data() + start_[std::size_t(atom)], entries_.data() + start_[std::size_t(atom) + 1]};
  }

 private:
  template <class Pairs>
  void fill(const Pairs& pairs);

  LargeBuffer<std::size_t> start_;
  LargeBuffer<std::int32_t> entries_;
};

}  // namespace tarvelo::core
