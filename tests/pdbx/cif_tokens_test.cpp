/*
 * Checks the lowest layer of CIF reading: cutting a line into tokens, then testing a token for
 * null, turning it into a number or finding it by column name. The number parsers return the
 * caller's fallback when no number can be read, so the tables use fallbacks that no valid row
 * expects.
 */
#include "tarvelo/pdbx/cif_tokens.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

using Tokens = std::vector<std::string>;

TEST(CifTokens, SplitsLinesIntoTokens) {
  // A quote opens a quoted token only where a token starts, so O5' and a'b"c stay whole. In 'it's'
  // x the second quote closes the token, and the s' behind it starts a plain one. The row with a
  // zero byte is built with a length because a plain literal would end at that byte.
  const struct {
    std::string line;
    Tokens expected;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"ATOM 1 C", {"ATOM", "1", "C"}},
      {"a\tb\vc\fd\re  f", {"a", "b", "c", "d", "e", "f"}},
      {"\"O5'\" C", {"O5'", "C"}},
      {"O5' C", {"O5'", "C"}},
      {"a'b\"c d", {"a'b\"c", "d"}},
      {"'P 1 21 1' x", {"P 1 21 1", "x"}},
      {"'a\"b' \"c'd\"", {"a\"b", "c'd"}},
      // A token ends at its closing quote wherever it stands; scanning resumes right after.
      {"'ab'cd", {"ab", "cd"}},
      {"'it's' x", {"it", "s'", "x"}},
      {"''", {""}},
      {"'' \"\" x", {"", "", "x"}},
      // Without a closing quote the token is the rest of the line.
      {"x 'open to the end", {"x", "open to the end"}},
      {"x \"", {"x", ""}},
      {"x '", {"x", ""}},
      {std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokenizeCifLine(c.line), c.expected) << "line: " << c.line;
  }
}

// Vertical tab and form feed stay in place here, although tokenizeCifLine splits at them.
TEST(CifTokens, TrimsOnlyLineBlanks) {
  EXPECT_EQ(trimCifLine(" \t x y \r\n"), "x y");
  EXPECT_EQ(trimCifLine("\r\n"), "");
  EXPECT_EQ(trimCifLine("\vx\f"), "\vx\f");
}

TEST(CifTokens, RecognisesNullValues) {
  for (const char* text : {"", ".", "?"}) EXPECT_TRUE(isCifNull(text)) << text;
  for (const char* text : {" ", "..", "?.", "A", "0", "'.'"}) EXPECT_FALSE(isCifNull(text)) << text;
}

TEST(CifTokens, ParsesDoubles) {
  const double inf = std::numeric_limits<double>::infinity();
  // One leading plus is skipped, so +-1 is -1 while ++1 has no number. Text behind a number is
  // ignored, as in 5.4310(2). A number too large for a double gives the fallback and not infinity,
  // which only the word inf yields.
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"5.4310(2)", 5.431}, {"-12.5", -12.5},   {"  \t1.5", 1.5},  {"+2", 2.0},  {"\t+-1", -1.0},
      {"1e3", 1000.0},      {"2.5E-2x", 0.025}, {".5", 0.5},       {"7.", 7.0},  {"inf", inf},
      {"-INF", -inf},       {"0x10", 0.0},  // general notation only: the number is the 0
      {"?", -99.0},         {".", -99.0},       {"", -99.0},       {" ", -99.0}, {"+", -99.0},
      {"++1", -99.0},       {" +", -99.0},      {"abc", -99.0},    {"-", -99.0}, {"e5", -99.0},
      {"(2)", -99.0},       {"1e999", -99.0},   {"-1e999", -99.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCifDouble(c.text, -99.0), c.expected) << "text: '" << c.text << "'";
  }
  // NaN is unequal to itself, so these two cannot go in the table above.
  EXPECT_TRUE(std::isnan(parseCifDouble("nan", 0.0)));
  EXPECT_TRUE(std::isnan(parseCifDouble("NaN(1)", 0.0)));
}

TEST(CifTokens, ParsesIntegersAsStrtolDoes) {
  // Values outside the range of int give the fallback and are not clamped. Unlike in
  // parseCifDouble, +-1 is no number here. The smallest int is written as a subtraction because
  // 2147483648 does not fit an int literal.
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"12", 12},
      {"-7", -7},
      {"+3", 3},
      {" \t\n\v\f\r42", 42},
      {"12abc", 12},
      {"3.7", 3},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -5},
      {"-2147483649", -5},
      {"99999999999999999999999999", -5},
      {"?", -5},
      {".", -5},
      {"", -5},
      {"abc", -5},
      {"-", -5},
      {"+-1", -5},
      {"- 1", -5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCifInt(c.text, -5), c.expected) << "text: '" << c.text << "'";
  }
}

TEST(CifTokens, LooksUpColumnsByName) {
  // The column beyond points at index 5 of a row with three tokens; it reads as empty, just like a
  // column that the table lacks.
  const CifColumnTable columns{{"Cartn_x", 1}, {"id", 0}, {"beyond", 5}};
  const Tokens row{"7", "1.25", "C"};
  EXPECT_EQ(cifColumn(row, columns, "Cartn_x"), "1.25");
  EXPECT_EQ(cifColumn(row, columns, "id"), "7");
  EXPECT_EQ(cifColumn(row, columns, "Cartn_y"), "");
  EXPECT_EQ(cifColumn(row, columns, "beyond"), "");
}

}  // namespace
}  // namespace tarvelo::test
