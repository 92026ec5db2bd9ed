/*
 * Pins the draws of RandomSource to exact values by running it beside a std::mt19937 with the same
 * seed and comparing the results with strict equality. The number of outputs a helper consumes
 * matters as much as its result, so several tests finish by comparing one further next32 draw,
 * which would expose a stream that had moved too far or not far enough. Where the expected draws
 * can be made by hand, a second RandomSource with the same seed serves as the reference.
 * Generators are created inside each test, so no state passes from one test to another.
 */
#include "tarvelo/grapheneoxide/random_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

// libstdc++ happens to implement these distributions with the same draws as RandomSource,
// so std::mt19937 and its distributions serve as an independent oracle here.

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

TEST(RandomSource, MatchesMersenneTwister) {
  // 5489 is the default seed of std::mt19937 and 3499211612 its first output, so this check holds
  // even without the oracle used below.
  RandomSource first(5489u);
  EXPECT_EQ(next32(first), 3499211612u);
  for (const std::uint32_t seed : {0u, 1u, 5489u, 123456789u, 4294967295u}) {
    RandomSource random(seed);
    std::mt19937 oracle(seed);
    // The state of this generator has 624 words, so 2000 draws also cover its renewal at draws
    // 624, 1248 and 1872.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(next32(random), oracle()) << "seed " << seed << " draw " << i;
  }
  RandomSource a(42), b(42);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(next32(a), next32(b));
}

TEST(RandomSource, Uniform01MatchesCanonical) {
  RandomSource random(7);
  std::mt19937 oracle(7);
  for (int i = 0; i < 5000; ++i) {
    const double x = uniform01(random);
    // A double needs 53 random bits, hence two 32-bit outputs, and these must be combined in the
    // same order as here. The extra parentheses stop the comma between the template arguments from
    // splitting the macro's arguments.
    ASSERT_EQ(x, (std::generate_canonical<double, 53>(oracle)));
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
}

TEST(RandomSource, UniformIntMatchesDistributionOverRanges) {
  // Each value is an inclusive upper bound, so r + 1 results are possible. 4294967295 matches the
  // span of one 32-bit output exactly, smaller ranges must be scaled down and 4294967296 needs
  // more than one output. For ~0ull, r + 1 wraps to 0 in 64 bits.
  const std::uint64_t ranges[] = {0,
                                  1,
                                  2,
                                  5,
                                  6,
                                  1000,
                                  2147483648,
                                  4294967294,
                                  4294967295,
                                  4294967296,
                                  12345678901ull,
                                  1ull << 40,
                                  (1ull << 63) + 17,
                                  ~0ull - 1,
                                  ~0ull};
  for (const std::uint64_t r : ranges) {
    RandomSource random(99);
    std::mt19937 oracle(99);
    std::uniform_int_distribution<std::uint64_t> distribution(0, r);
    for (int i = 0; i < 500; ++i) {
      const std::uint64_t value = uniformInt(random, r);
      ASSERT_EQ(value, distribution(oracle)) << "range " << r;
      ASSERT_LE(value, r);
    }
    // Both consumed the same number of outputs.
    ASSERT_EQ(next32(random), oracle());
  }
}

TEST(RandomSource, UniformIntOfZeroConsumesOneOutput) {
  RandomSource random(3), reference(3);
  // A range with a single value still costs one output; returning early for 0 would shift all
  // later draws.
  EXPECT_EQ(uniformInt(random, 0), 0u);
  next32(reference);
  EXPECT_EQ(next32(random), next32(reference));
}

TEST(RandomSource, RejectionPathMatches) {
  // A range just above 2^31 rejects close to half of all outputs, so the loop runs often.
  RandomSource random(11);
  std::mt19937 oracle(11);
  // There are 2147483650 possible values, which fit just once into the 4294967296 outputs, so
  // 2147483646 outputs have to be rejected.
  std::uniform_int_distribution<std::uint64_t> distribution(0, 2147483649ull);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(uniformInt(random, 2147483649ull), distribution(oracle));
}

TEST(RandomSource, TwoBoundForm) {
  RandomSource random(5);
  std::mt19937 oracle(5);
  // This is the whole int32 range. Its width, 4294967295, would overflow a signed 32-bit
  // subtraction of the bounds.
  std::uniform_int_distribution<std::int64_t> distribution(-2147483648ll, 2147483647ll);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(uniformInt(random, -2147483647 - 1, 2147483647), distribution(oracle));
  }
  RandomSource small(5);
  for (int i = 0; i < 200; ++i) {
    const std::int32_t v = uniformInt(small, -3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 4);
  }
  // Equal bounds form a valid range of one value, while a lower bound above the upper one is
  // refused.
  EXPECT_EQ(uniformInt(small, 9, 9), 9);
  EXPECT_THROW(uniformInt(small, 2, 1), std::runtime_error);
}

TEST(RandomSource, ShuffleMatchesStdShuffle) {
  // Two swaps can share one draw while n * n fits in 32 bits: 65535 is the last such size, and
  // 65536 needs a draw per swap. Even and odd sizes differ because n - 1 swaps do not always pair
  // up.
  for (const std::size_t n : {0, 1, 2, 3, 4, 7, 8, 100, 1001, 65535, 65536, 70000}) {
    for (const std::uint32_t seed : {1u, 2024u}) {
      std::vector<int> values(n), expected(n);
      std::iota(values.begin(), values.end(), 0);
      std::iota(expected.begin(), expected.end(), 0);
      RandomSource random(seed);
      std::mt19937 oracle(seed);
      shuffle(random, values);
      std::shuffle(expected.begin(), expected.end(), oracle);
      ASSERT_EQ(values, expected) << "n " << n;
      ASSERT_EQ(next32(random), oracle()) << "n " << n;
    }
  }
}

TEST(RandomSource, ShuffleOfSmallVectors) {
  RandomSource untouched(8), reference(8);
  std::vector<AtomPair> one{{3, 4}};
  shuffle(untouched, one);
  EXPECT_EQ(one, (std::vector<AtomPair>{{3, 4}}));
  EXPECT_EQ(next32(untouched), next32(reference));

  // Three elements: one draw of uniformInt(5), then two swaps.
  RandomSource random(8), manual(8);
  std::vector<int> three{10, 20, 30};
  shuffle(random, three);
  // x runs from 0 to 5, one value for each of the 2 * 3 index pairs. With x = 0 the swaps give 20,
  // 10, 30 and then 30, 10, 20; with x = 5 both swaps leave the order alone.
  const std::uint64_t x = uniformInt(manual, 5);
  std::vector<int> expected{10, 20, 30};
  std::swap(expected[1], expected[x / 3]);
  std::swap(expected[2], expected[x % 3]);
  EXPECT_EQ(three, expected);
  EXPECT_EQ(next32(random), next32(manual));
}

TEST(RandomSource, DiscreteChoiceMatchesDistribution) {
  // The weights need not add up to one: the last set amounts to 0.25, 0.25 and 0.5. Zeros stand at
  // the start, middle and end because an entry without weight must not be picked at any position.
  const std::vector<std::vector<double>> weightSets{
      {1, 1}, {0.5, 0.0}, {0.0, 1.0}, {3, 1, 0, 2.5}, {0.1, 0.2, 0.3, 0.4, 1e-9}, {1e-300, 1e-300, 2e-300}};
  for (const auto& weights : weightSets) {
    RandomSource random(17);
    std::mt19937 oracle(17);
    std::discrete_distribution<int> distribution(weights.begin(), weights.end());
    for (int i = 0; i < 1000; ++i) {
      const std::int32_t k = discreteChoice(random, weights);
      ASSERT_EQ(k, distribution(oracle));
      ASSERT_GT(weights[static_cast<std::size_t>(k)], 0.0);
    }
  }
}

TEST(RandomSource, DiscreteChoiceOfFewerThanTwoWeightsDrawsNothing) {
  RandomSource random(4), reference(4);
  EXPECT_EQ(discreteChoice(random, {7.5}), 0);
  // An empty list also yields 0, which is no valid index there, so a caller has to check for
  // emptiness before using the result.
  EXPECT_EQ(discreteChoice(random, {}), 0);
  EXPECT_EQ(next32(random), next32(reference));
}

TEST(RandomSource, RandomElement) {
  RandomSource random(6), reference(6);
  EXPECT_FALSE(randomElement(random, std::vector<std::int32_t>{}).has_value());
  EXPECT_FALSE(randomElement(random, std::vector<AtomPair>{}).has_value());
  EXPECT_EQ(next32(random), next32(reference));

  const std::vector<std::int32_t> values{4, 8, 15, 16, 23, 42};
  const std::vector<AtomPair> pairs{{0, 1}, {2, 5}, {3, 9}};
  RandomSource drawn(12), manual(12);
  for (int i = 0; i < 50; ++i) {
    // The bound of uniformInt is inclusive, so it is the size minus one. Both element types draw
    // in turn from one stream, which ties each call to the number of outputs used by the one
    // before it.
    ASSERT_EQ(*randomElement(drawn, values), values[uniformInt(manual, 5)]);
    ASSERT_EQ(*randomElement(drawn, pairs), pairs[uniformInt(manual, 2)]);
  }
}

}  // namespace
}  // namespace tarvelo::test
