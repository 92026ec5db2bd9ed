#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/atom_pair.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarvelo::core {

/// MT19937 state. Every draw below is implemented here, in a fixed order of generator outputs,
/// so that a seed gives the same numbers with any standard library.
struct TARVELO_CORE_EXPORT RandomSource {
  std::array<std::uint32_t, 624> state{};  ///< the generator's words
  std::size_t position = 624;  ///< next word to temper; 624 = regenerate before the next output

  /// The state std::mt19937 has after seeding with `seed` (5489, its default seed, unless given).
  explicit RandomSource(std::uint32_t seed = 5489u);
};

/// The next tempered MT19937 output.
TARVELO_CORE_EXPORT std::uint32_t next32(RandomSource& random);

/// A double in [0, 1) from two outputs, the first one as the low word.
TARVELO_CORE_EXPORT double uniform01(RandomSource& random);

/// Uniform in [0, r] (Lemire's multiply-and-reject for r below 2^32 - 1).
TARVELO_CORE_EXPORT std::uint64_t uniformInt(RandomSource& random, std::uint64_t r);

/// Uniform in [lower, upper]; throws std::runtime_error when lower > upper.
TARVELO_CORE_EXPORT std::int32_t uniformInt(RandomSource& random, std::int32_t lower, std::int32_t upper);

/// Fisher-Yates, two positions per draw while n^2 fits in 32 bits.
template <typename T>
void shuffle(RandomSource& random, std::vector<T>& values) {
  const std::uint64_t n = values.size();
  if (n == 0) return;
  if (4294967295ull / n >= n) {
    std::uint64_t i = 1;
    if (n % 2 == 0) {
      const std::uint64_t j = uniformInt(random, 1);
      std::swap(values[1], values[j]);
      i = 2;
    }
    while (i < n) {
      const std::uint64_t x = uniformInt(random, (i + 1) * (i + 2) - 1);
      std::swap(values[i], values[x / (i + 2)]);
      std::swap(values[i + 1], values[x % (i + 2)]);
      i += 2;
    }
    return;
  }
  for (std::uint64_t i = 1; i < n; ++i) std::swap(values[i], values[uniformInt(random, i)]);
}

/// Index drawn with the odds of the weights (non-negative, not all zero); 0 without a draw
/// for fewer than two weights.
TARVELO_CORE_EXPORT std::int32_t discreteChoice(RandomSource& random, const std::vector<double>& weights);

/// One element chosen uniformly; nothing (and no draw) for an empty vector.
TARVELO_CORE_EXPORT std::optional<std::int32_t> randomElement(RandomSource& random,
                                                              const std::vector<std::int32_t>& values);
/// One pair chosen uniformly; nothing (and no draw) for an empty vector.
TARVELO_CORE_EXPORT std::optional<AtomPair> randomElement(RandomSource& random,
                                                          const std::vector<AtomPair>& values);

}  // namespace tarvelo::core
