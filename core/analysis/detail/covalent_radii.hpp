#pragma once

#include "tarvelo/structure/element_table.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvelo::core::detail {

/// Covalent radii by atomic number, looked up per atom without a call into the element table.
struct CovalentRadii {
  std::array<float, elementCount> byNumber;

  CovalentRadii() {
    for (std::int32_t z = 0; z < elementCount; ++z)
      byNumber[static_cast<std::size_t>(z)] = elementOf(z).covalentRadius;
  }
  float operator()(std::int32_t z) const {
    return byNumber[static_cast<std::size_t>(z >= 1 && z < elementCount ? z : 0)];
  }
};

}  // namespace tarvelo::core::detail
