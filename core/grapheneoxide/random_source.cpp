/*
 * Generates reproducible random numbers from an explicit RandomSource and builds bounded integers,
 * doubles and weighted or uniform picks on them. Every draw goes through next32, which advances
 * the state it is given and calls twist once the 624 words are used up. The number and order of
 * next32 calls are part of the result: changing them in one function shifts all later draws from
 * the same source.
 */
#include "tarvelo/grapheneoxide/random_source.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tarvelo::core {
namespace {

constexpr std::size_t stateSize = 624;
constexpr std::size_t middleOffset = 397;
constexpr std::uint32_t matrixA = 0x9908b0dfu;
constexpr std::uint32_t upperMask = 0x80000000u;
constexpr std::uint32_t lowerMask = 0x7fffffffu;

// Regenerates all words in place. The ascending order matters: from i = 227 on, the word at i +
// 397 wraps round to one already renewed in this pass, as does s[0] for the last i.
void twist(RandomSource& random) {
  auto& s = random.state;
  for (std::size_t i = 0; i < stateSize; ++i) {
    const std::uint32_t y = (s[i] & upperMask) | (s[(i + 1) % stateSize] & lowerMask);
    s[i] = s[(i + middleOffset) % stateSize] ^ (y >> 1) ^ ((y & 1u) != 0 ? matrixA : 0u);
  }
  random.position = 0;
}

}  // namespace

RandomSource::RandomSource(std::uint32_t seed) {
  state[0] = seed;
  for (std::size_t i = 1; i < stateSize; ++i) {
    state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  // Marks the words as used up, so the first next32 call twists before it reads any.
  position = stateSize;
}

std::uint32_t next32(RandomSource& random) {
  if (random.position >= stateSize) twist(random);
  std::uint32_t y = random.state[random.position++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

double uniform01(RandomSource& random) {
  // Two statements fix which output becomes the low word; inside one expression the order of the
  // calls would be unspecified.
  const std::uint32_t low = next32(random);
  const std::uint32_t high = next32(random);
  const double x =
      (static_cast<double>(low) + static_cast<double>(high) * 4294967296.0) * 5.421010862427522e-20;
  // When both words are close to their maximum the sum rounds up to 2^64 and x to 1.0, so the
  // largest double below 1 is returned instead.
  return x >= 1.0 ? 0.9999999999999999 : x;
}

std::uint64_t uniformInt(RandomSource& random, std::uint64_t r) {
  constexpr std::uint64_t max32 = 4294967295ull;
  if (r < max32) {
    const std::uint32_t range = static_cast<std::uint32_t>(r + 1);
    std::uint64_t product = static_cast<std::uint64_t>(next32(random)) * range;
    std::uint32_t low = static_cast<std::uint32_t>(product);
    if (low < range) {
      // This is 2^32 mod range, the number of low halves to reject for an even spread. For r = 5,
      // range is 6 and the threshold 4. The test above skips the division in most cases, since the
      // threshold is always below range.
      const std::uint32_t threshold = static_cast<std::uint32_t>(-range) % range;
      while (low < threshold) {
        product = static_cast<std::uint64_t>(next32(random)) * range;
        low = static_cast<std::uint32_t>(product);
      }
    }
    return product >> 32;
  }
  if (r == max32) return next32(random);
  std::uint64_t value = 0;
  std::uint64_t high = 0;
  // Both halves are redrawn after a miss, because keeping the high half would favour some values.
  do {
    high = uniformInt(random, r >> 32) << 32;
    value = high + next32(random);
  } while (value > r || value < high);
  return value;
}

std::int32_t uniformInt(RandomSource& random, std::int32_t lower, std::int32_t upper) {
  if (lower > upper) {
    throw std::runtime_error("The lower bound " + std::to_string(lower) +
                             " of a random integer exceeds its upper bound " + std::to_string(upper) + ".");
  }
  // The subtraction is done in 64 bits since the full int32 range spans 4294967295, which int32
  // cannot hold.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(upper) - lower);
  return static_cast<std::int32_t>(static_cast<std::int64_t>(lower) +
                                   static_cast<std::int64_t>(uniformInt(random, span)));
}

std::int32_t discreteChoice(RandomSource& random, const std::vector<double>& weights) {
  if (weights.size() < 2) return 0;
  double sum = 0.0;
  for (double w : weights) sum += w;
  std::vector<double> cumulative(weights.size());
  double running = 0.0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    running += weights[i] / sum;
    cumulative[i] = running;
  }
  // Rounding can leave the last sum just below 1; an x above it would give an index past the end.
  // Weights 1 and 3 give bounds 0.25 and 1, so x = 0.3 picks index 1.
  cumulative.back() = 1.0;
  const double x = uniform01(random);
  const auto found = std::lower_bound(cumulative.begin(), cumulative.end(), x);
  return static_cast<std::int32_t>(found - cumulative.begin());
}

std::optional<std::int32_t> randomElement(RandomSource& random, const std::vector<std::int32_t>& values) {
  if (values.empty()) return std::nullopt;
  // The emptiness test has to come first, as size() - 1 would wrap round for an empty vector.
  return values[uniformInt(random, values.size() - 1)];
}

std::optional<AtomPair> randomElement(RandomSource& random, const std::vector<AtomPair>& values) {
  if (values.empty()) return std::nullopt;
  return values[uniformInt(random, values.size() - 1)];
}

}  // namespace tarvelo::core
