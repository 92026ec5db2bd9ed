/*
 * Checks the text-to-number conversions that the readers of text formats rely on against two
 * references. Tables of accepted and refused spellings pin parseFloat and parseInt to Python's
 * float and int, underscores between digits included. A run of random numbers, printed in several
 * formats, then compares parseFloat with strtod bit for bit. Both functions return whether the
 * text is a number and put the value into their second argument.
 */
#include "tarvelo/io/detail/text_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace tarvelo::core::detail {
namespace {

TEST(ParseFloat, AcceptsWhatPythonFloatAccepts) {
  const double inf = INFINITY;
  // Out-of-range exponents are accepted: 1e400 becomes infinity and 1e-400 becomes 0. An
  // underscore counts only between two digits, so 1__0 and _1 are refused.
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.", true, 1.0},        {".5", true, 0.5},         {"1e5", true, 1e5},
      {"1E+05", true, 1e5},     {"+1", true, 1.0},         {"1_0", true, 10.0},
      {"1_0.5_5", true, 10.55}, {"1e1_0", true, 1e10},     {"00012.5000", true, 12.5},
      {"inf", true, inf},       {"-Infinity", true, -inf}, {"1e400", true, inf},
      {"1e-400", true, 0.0},    {"1__0", false, 0},        {"_1", false, 0},
      {"1e", false, 0},         {".", false, 0},           {"", false, 0},
      {"e5", false, 0},         {"1.5.2", false, 0},       {"0x10", false, 0},
      {"nan(1)", false, 0},     {"+-1", false, 0},         {"1,5", false, 0},
  };
  for (const auto& c : cases) {
    double value = -123.0;
    EXPECT_EQ(parseFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  double value = 1.0;
  ASSERT_TRUE(parseFloat("-0.0", value));
  // -0.0 == 0.0 holds, so an ordinary comparison would not notice a lost sign.
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(parseFloat("NaN", value));
  EXPECT_TRUE(std::isnan(value));
}

// The short decimal path must give the bits of a full, correctly rounded conversion.
TEST(ParseFloat, SameBitsAsFullConversion) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-30, 30), precision(0, 17);
  const char* formats[] = {"%.*f", "%.*e", "%.*g"};
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    const double x = unit(random) * std::pow(10.0, scale(random));
    std::snprintf(text, sizeof text, formats[i % 3], precision(random), x);
    double parsed = 0.0;
    ASSERT_TRUE(parseFloat(text, parsed)) << text;
    const double expected = std::strtod(text, nullptr);
    // Comparing bytes also tells -0 from 0, which a small negative number printed with no decimals
    // produces.
    ASSERT_EQ(std::memcmp(&parsed, &expected, sizeof parsed), 0) << text;
  }
}

TEST(ParseInt, AcceptsWhatPythonIntAccepts) {
  // An integer too large for 64 bits is accepted and held at INT64_MAX, where Python's own int
  // would keep growing.
  const struct {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {" 42 ", true, 42},
      {"+7", true, 7},
      {"-3", true, -3},
      {"1_000", true, 1000},
      {"99999999999999999999999", true, INT64_MAX},
      {"1.0", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1e3", false, 0},
      {"_1", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t value = -1;
    EXPECT_EQ(parseInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace tarvelo::core::detail
