#pragma once

namespace tarvelo::core::detail {

// Both without a branch on the fraction: along a row of atoms, whether a truncation lies above the
// value is as good as random, and a mispredicted branch per corner cost more than the rest.

/// std::floor without the library call it costs on plain x86-64 (no SSE4.1), for the loops
/// over every ring corner. Values from 2^52 on are whole already, and NaN stays NaN.
inline double floorInline(double x) {
  if (!(x > -4.5e15 && x < 4.5e15)) return x;
  const long long t = static_cast<long long>(x);
  return static_cast<double>(t - static_cast<long long>(static_cast<double>(t) > x));
}

/// Nearest whole number, halves rounded up; clamped to ±1e15, NaN taken as 0, so that no value
/// leaves the range of the integer.
inline long long roundInline(double x) {
  if (!(x > -1e15)) return x != x ? 0 : -1000000000000000LL;
  if (!(x < 1e15)) return 1000000000000000LL;
  const double y = x + 0.5;
  const long long t = static_cast<long long>(y);
  return t - static_cast<long long>(static_cast<double>(t) > y);
}

}  // namespace tarvelo::core::detail
