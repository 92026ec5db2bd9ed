#pragma once

#include "tarvelo/analysis/lattice_shift.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Per atom the bonds that join it into components: (neighbour, shift) in the order added.
class ShiftedAdjacency {
 public:
  struct Entry {
    std::int32_t neighbour;
    LatticeShift shift;
  };

  explicit ShiftedAdjacency(std::size_t atomCount) : count_(atomCount + 1, 0) {}

  /// Two passes: count every entry, then add them in the same order.
  void count(std::int32_t atom) { ++count_[std::size_t(atom) + 1]; }
  void startFilling();
  void add(std::int32_t atom, std::int32_t neighbour, const LatticeShift& shift) {
    entries_[fill_[std::size_t(atom)]++] = {neighbour, shift};
  }

  std::size_t atomCount() const { return count_.size() - 1; }
  const Entry* begin(std::int32_t atom) const { return entries_.data() + count_[std::size_t(atom)]; }
  const Entry* end(std::int32_t atom) const { return entries_.data() + count_[std::size_t(atom) + 1]; }
  bool empty(std::int32_t atom) const { return begin(atom) == end(atom); }

 private:
  std::vector<std::size_t> count_;  ///< prefix sums once filling starts
  std::vector<std::size_t> fill_;
  std::vector<Entry> entries_;
};

/// Connected components with image tracking.
struct ImageComponents {
  std::vector<std::int32_t> componentOf;           ///< per atom; -1 for atoms without entries
  std::vector<std::array<bool, 3>> flags;          ///< per component: joins its own image along a, b, c
  std::vector<std::vector<std::int32_t>> members;  ///< per component in fill order; empty unless kept
};

/// Flood fill from each seed (ascending atom indices) not reached before, first in first out. Every atom gets
/// the lattice image it was reached in; meeting an atom again in another image sets the flags of
/// the axes on which the two images differ.
ImageComponents floodFillWithImages(const ShiftedAdjacency& adjacency, const std::vector<std::int32_t>& seeds,
                                    bool keepMembers);

}  // namespace tarvelo::core
