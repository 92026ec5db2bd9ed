#pragma once

namespace tarvelo::core {

/// std::floor without the library call it costs on plain x86-64 (no SSE4.1), for the loops
/// over every ring corner. Values from 2^52 on are whole already, and NaN stays NaN.
inline double floorInline(double x) {
  if (!(x > -4.5e15 && x < 4.5e15)) return x;
  const double t = static_cast<double>(static_cast<long long>(x));
  return t > x ? t - 1.0 : t;
}

/// Nearest whole number, halves rounded up; clamped to ±1e15, NaN taken as 0, so that no value
/// leaves the range of the integer.
inline long long roundInline(double x) {
  if (!(x > -1e15)) return x != x ? 0 : -1000000000000000LL;
  if (!(x < 1e15)) return 1000000000000000LL;
  return static_cast<long long>(floorInline(x + 0.5));
}

}  // namespace tarvelo::core
