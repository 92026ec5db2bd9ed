#pragma once

#include <cmath>

namespace tarvelo::core {

/// A point or direction in space (Å for positions), or a triple of fractional coordinates.
struct Vec3 {
  double x = 0.0;  ///< first component
  double y = 0.0;  ///< second component
  double z = 0.0;  ///< third component

  // Compares exactly, without a tolerance; a vector with a NaN component is unequal even to
  // itself.
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

///@{
/// Component-wise arithmetic: sums, differences and the negation component by component;
/// products and quotients scale every component by s.
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, const Vec3& a) { return a * s; }
// The divisor must be nonzero to get a finite result, so normalising needs a vector of nonzero
// length.
inline Vec3 operator/(const Vec3& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3& operator+=(Vec3& a, const Vec3& b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, const Vec3& b) { return a = a - b; }
///@}

/// Scalar product.
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
/// Vector product a × b.
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
/// Squared length: cheaper than norm where only comparisons matter.
inline double norm2(const Vec3& a) { return dot(a, a); }
/// Length (Å for a displacement).
inline double norm(const Vec3& a) { return std::sqrt(norm2(a)); }

}  // namespace tarvelo::core
