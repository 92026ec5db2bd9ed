#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <array>
#include <utility>

namespace tarvelo::core {

/// Lattice vectors (rows of the cell matrix, Å) and periodicity flags.
/// An all-zero or flat cell (see hasVolume) counts as no cell.
struct TARVELO_CORE_EXPORT Cell {
  Vec3 a;  ///< first lattice vector, Å
  Vec3 b;  ///< second lattice vector, Å
  Vec3 c;  ///< third lattice vector, Å
  std::array<bool, 3> pbc{false, false, false};  ///< periodic along a, b, c

  /// Determinant of the matrix whose rows are a, b, c.
  double determinant() const;
  /// True when |det| > 1e-9: the test for a defined cell.
  bool hasVolume() const;
  /// |det| in Å³.
  double volume() const;
  /// The Cartesian point (Å) at fractional coordinates f: f.x·a + f.y·b + f.z·c.
  Vec3 fractionalToCartesian(const Vec3& f) const;
  /// The fractional coordinates of the Cartesian point r (Å); (0, 0, 0) when |det| < 1e-12.
  Vec3 cartesianToFractional(const Vec3& r) const;
  /// Corner k is (k bit 0)·a + (k bit 1)·b + (k bit 2)·c.
  std::array<Vec3, 8> corners() const;

  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The twelve edges of the cell box, as pairs of indices into Cell::corners().
inline constexpr std::array<std::pair<int, int>, 12> cellEdges{{
    {0, 1},
    {0, 2},
    {0, 4},
    {1, 3},
    {1, 5},
    {2, 3},
    {2, 6},
    {3, 7},
    {4, 5},
    {4, 6},
    {5, 7},
    {6, 7},
}};

}  // namespace tarvelo::core
