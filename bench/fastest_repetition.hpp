#pragma once

// The statistic the side-by-side benchmarks report beside Google Benchmark's median: on a shared,
// noisy machine the fastest repetition is the one least disturbed by others.

#include <algorithm>
#include <vector>

namespace tarvelo::bench {

inline double fastestRepetition(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

}  // namespace tarvelo::bench
