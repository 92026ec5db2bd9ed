#pragma once

#include <array>
#include <string>

namespace tarvelo::core {

/// A labelled point of reciprocal space.
struct KPoint {
  std::string label;          ///< high-symmetry label as ASE names it (G, X, M, ...)
  std::array<double, 3> k{};  ///< fractions of the three reciprocal lattice vectors
};

}  // namespace tarvelo::core
