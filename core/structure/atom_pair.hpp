#pragma once

#include <compare>
#include <cstdint>

namespace tarvelo::core {

/// Two atom indices; every stored pair has first < second and pairs sort by (first, second).
struct AtomPair {
  std::int32_t first = 0;   ///< index of an atom, the smaller of the two in a stored pair
  std::int32_t second = 0;  ///< index of the other atom

  friend auto operator<=>(const AtomPair&, const AtomPair&) = default;
};

/// The pair with the smaller index first.
inline AtomPair normalizedPair(std::int32_t i, std::int32_t j) {
  return i <= j ? AtomPair{i, j} : AtomPair{j, i};
}

}  // namespace tarvelo::core
