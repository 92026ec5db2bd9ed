/*
 * Checks the table of elements in both directions, from symbol to atomic number and from number to
 * row, with 0 as the number of an unknown element. A few rows are pinned by value, and a loop then
 * ties each symbol to its own number.
 */
#include "tarvelo/structure/element_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

TEST(ElementTable, SymbolLookupIgnoresCaseButNotBlanks) {
  // Only letter case is folded: "cL" is chlorine, but a blank on either side makes the symbol
  // unknown, so callers have to trim first.
  const struct {
    const char* symbol;
    int expected;
  } cases[] = {
      {"cl", 17},  {"CL", 17}, {"cL", 17}, {"Cl", 17}, {"c", 6},  {"C", 6},  {"CA", 20}, {"h", 1},
      {"og", 118}, {"X", 0},   {"xx", 0},  {"D", 0},   {" C", 0}, {"C ", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(atomicNumberOf(c.symbol), c.expected) << '"' << c.symbol << '"';
}

TEST(ElementTable, OutOfRangeNumbersReadAsPlaceholderRow) {
  // 0 is the placeholder row itself and 119 the first number past the last element; negative
  // numbers must fall back to the same row.
  for (int z : {0, -1, 119, 1000}) {
    const Element& row = elementOf(z);
    EXPECT_STREQ(row.symbol, "X") << z;
    EXPECT_FLOAT_EQ(row.covalentRadius, 0.70f);
    EXPECT_EQ(row.color, (std::array<std::uint8_t, 3>{255, 105, 180}));
  }
  EXPECT_EQ(atomicMass(0), 0.0);
  EXPECT_EQ(atomicMass(119), 0.0);
  EXPECT_EQ(atomicMass(-5), 0.0);
}

TEST(ElementTable, RowsMatchTheirAtomicNumber) {
  EXPECT_STREQ(elementOf(6).symbol, "C");
  EXPECT_FLOAT_EQ(elementOf(6).covalentRadius, 0.76f);
  EXPECT_FLOAT_EQ(elementOf(8).covalentRadius, 0.66f);
  EXPECT_FLOAT_EQ(elementOf(1).covalentRadius, 0.31f);
  EXPECT_DOUBLE_EQ(atomicMass(6), 12.011);
  EXPECT_DOUBLE_EQ(atomicMass(118), 294.0);
  EXPECT_EQ(elementOf(8).color, (std::array<std::uint8_t, 3>{255, 13, 13}));
  // Every symbol reads back to its own number: the table and the symbol map agree.
  for (int z = 1; z < elementCount; ++z) {
    // The loop starts at 1 because the placeholder has a mass of 0 and would fail the last check.
    const char* symbol = elementOf(z).symbol;
    ASSERT_TRUE(std::strlen(symbol) == 1 || std::strlen(symbol) == 2);
    EXPECT_EQ(atomicNumberOf(symbol), z) << symbol;
    EXPECT_GT(atomicMass(z), 0.0) << symbol;
  }
}

}  // namespace
}  // namespace tarvelo::test
