#include "tarvelo/structure/cell.hpp"

#include <cmath>

namespace tarvelo::core {

double Cell::determinant() const { return dot(a, cross(b, c)); }

bool Cell::hasVolume() const { return std::abs(determinant()) > 1e-9; }

double Cell::volume() const { return std::abs(determinant()); }

Vec3 Cell::fractionalToCartesian(const Vec3& f) const { return f.x * a + f.y * b + f.z * c; }

Vec3 Cell::cartesianToFractional(const Vec3& r) const {
  const double det = determinant();
  if (std::abs(det) < 1e-12) return {};
  // r = M^T f with the lattice vectors as rows of M, so f = (M^T)^-1 r; the rows of
  // (M^T)^-1 are the reciprocal vectors b×c, c×a, a×b over det.
  return {dot(cross(b, c), r) / det, dot(cross(c, a), r) / det, dot(cross(a, b), r) / det};
}

std::array<Vec3, 8> Cell::corners() const {
  std::array<Vec3, 8> result;
  for (int k = 0; k < 8; ++k)
    result[k] = static_cast<double>(k & 1) * a + static_cast<double>((k >> 1) & 1) * b +
                static_cast<double>((k >> 2) & 1) * c;
  return result;
}

}  // namespace tarvelo::core
