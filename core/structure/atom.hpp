#pragma once

#include "tarvelo/structure/vec3.hpp"

#include <cstdint>

namespace tarvelo::core {

/// One atom: its element and where it is.
struct Atom {
  std::int32_t atomicNumber = 0;  ///< 0 = element outside the element table
  Vec3 position;                  ///< Cartesian, Å

  friend bool operator==(const Atom&, const Atom&) = default;
};

}  // namespace tarvelo::core
