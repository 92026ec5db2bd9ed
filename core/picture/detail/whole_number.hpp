#pragma once

namespace tarvelo::core {

/// std::floor without the library call it costs on plain x86-64 (no SSE4.1), for the loops
/// over every ring corner; exact for |x| < 2^52.
inline double floorInline(double x) {
  const double t = double(static_cast<long long>(x));
  return t > x ? t - 1.0 : t;
}

/// Nearest whole number, halves rounded up.
inline long long roundInline(double x) { return static_cast<long long>(floorInline(x + 0.5)); }

}  // namespace tarvelo::core
