#pragma once

#include "tarvelo/structure/vec3.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tarvelo::core::detail {

inline bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// The largest absolute coordinate.
inline double maxAbs(const Vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

/// A number in messages: six significant digits, as printf's %g.
inline std::string formatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace tarvelo::core::detail
