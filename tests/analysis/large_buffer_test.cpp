#include "tarvelo/analysis/detail/large_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace tarvelo::test {
namespace {

// Growing across the huge-page threshold moves the contents between the two kinds of block, and
// each block goes back the way it came (the sanitizers check the pairing).
TEST(LargeBuffer, KeepsContentsAcrossTheHugePageThreshold) {
  core::detail::LargeBuffer<std::int32_t> values;
  for (std::int32_t k = 0; k < 3'000'000; ++k) values.push_back(k);
  EXPECT_GE(values.capacity() * sizeof(std::int32_t),
            core::detail::LargeBufferAllocator<std::int32_t>::threshold);
  EXPECT_EQ(std::accumulate(values.begin(), values.end(), std::int64_t{0}),
            std::int64_t{2'999'999} * 3'000'000 / 2);
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values.back(), 9);
  const core::detail::LargeBuffer<double> zeros(1'000'000, 0.0);
  EXPECT_EQ(std::uintptr_t(zeros.data()) % core::detail::LargeBufferAllocator<double>::hugePage, 0u);
  EXPECT_EQ(zeros[999'999], 0.0);
}

}  // namespace
}  // namespace tarvelo::test
