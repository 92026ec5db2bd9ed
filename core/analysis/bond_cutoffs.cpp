/*
 * Builds, parses and validates upper bond distances for pairs of elements. Text enters through
 * parseBondCutoffs, which splits it into entries, has bondCutoff resolve and order each pair, and
 * appends the result through addBondCutoff. Lists filled in by hand go through checkBondCutoffs,
 * which applies the same limits. The duplicate search compares first with first and second with
 * second, so it relies on the smaller atomic number standing first.
 */
#include "tarvelo/analysis/bond_cutoffs.hpp"

#include "tarvelo/analysis/detail/numbers.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace tarvelo::core {
namespace {

[[noreturn]] void refuse(const std::string& message) { throw std::invalid_argument(message); }

/// 'text', built by appending (GCC 12 warns falsely on "'" + std::string).
std::string quoted(std::string_view text) { return std::string("'").append(text).append("'"); }

std::int32_t elementIn(std::string_view symbol, std::string_view pair) {
  const std::int32_t z = atomicNumberOf(symbol);
  if (z < 1 || z >= elementCount)
    refuse(quoted(symbol) + " in " + quoted(pair) + " is not an element symbol.");
  return z;
}

void checkDistance(const std::string& pair, double distance) {
  // The negated form also refuses NaN, for which both comparisons are false; exactly maxBondCutoff
  // passes.
  if (!(distance > 0.0 && distance <= maxBondCutoff))
    refuse("The cut-off of " + pair + ", " + detail::formatNumber(distance) +
           " Å, is not a positive distance of at most " + detail::formatNumber(maxBondCutoff) + " Å.");
}

}  // namespace

BondCutoff bondCutoff(std::string_view pair, double distance) {
  const std::size_t dash = pair.find('-');
  // Exactly one dash with text on both sides: "C", "-C", "C-" and "C-C-C" all stop here.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == pair.size() ||
      pair.find('-', dash + 1) != std::string_view::npos)
    refuse(quoted(pair) + " is not a pair of element symbols joined by '-', as in C-C.");
  BondCutoff cutoff{elementIn(pair.substr(0, dash), pair), elementIn(pair.substr(dash + 1), pair), distance};
  // "O-C" becomes 6 and 8 just as "C-O" does, so both spellings count as one pair.
  if (cutoff.first > cutoff.second) std::swap(cutoff.first, cutoff.second);
  checkDistance(std::string(pair), distance);
  return cutoff;
}

std::vector<BondCutoff> parseBondCutoffs(std::string_view text) {
  std::vector<BondCutoff> cutoffs;
  for (std::size_t start = 0;;) {
    // Without a further comma, find gives npos and min turns it into text.size(), which ends the
    // loop below. In "C-C=1.85,C-O=1.6" the first entry ends at 8 and the next starts at 9. Empty
    // text or a trailing comma leaves an empty entry, refused for its missing '='.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view entry = text.substr(start, comma - start);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos)
      refuse(quoted(entry) + " is not written PAIR=DISTANCE, as in C-C=1.85.");
    const std::string_view pair = entry.substr(0, equals), number = entry.substr(equals + 1);
    double distance = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), distance);
    // from_chars stops at the first character it cannot use, so without the test of end "1.85x"
    // would pass as 1.85.
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
      refuse("The cut-off of " + std::string(pair) + ", " + quoted(number) +
             ", is not a distance in Å, as in C-C=1.85.");
    addBondCutoff(cutoffs, bondCutoff(pair, distance));
    if (comma == text.size()) return cutoffs;
    start = comma + 1;
  }
}

void addBondCutoff(std::vector<BondCutoff>& cutoffs, const BondCutoff& cutoff) {
  for (const BondCutoff& c : cutoffs)
    if (c.first == cutoff.first && c.second == cutoff.second)
      refuse(bondCutoffPair(cutoff) + " is given twice; give each pair once.");
  cutoffs.push_back(cutoff);
}

void checkBondCutoffs(const std::vector<BondCutoff>& cutoffs) {
  std::vector<BondCutoff> seen;
  for (const BondCutoff& c : cutoffs) {
    for (const std::int32_t z : {c.first, c.second})
      if (z < 1 || z >= elementCount)
        refuse("A bond cut-off names atomic number " + std::to_string(z) + ", which is no element.");
    // Order is checked before the duplicate search, which would not match 8-6 with 6-8.
    if (c.first > c.second)
      refuse("The bond cut-off of " + bondCutoffPair(c) + " has its larger atomic number first.");
    checkDistance(bondCutoffPair(c), c.distance);
    addBondCutoff(seen, c);
  }
}

std::string bondCutoffPair(const BondCutoff& cutoff) {
  // A cut-off filled in by hand may hold any number, so elementOf is asked only within the table's
  // range.
  auto symbol = [](std::int32_t z) {
    return std::string(z >= 1 && z < elementCount ? elementOf(z).symbol : "?");
  };
  return symbol(cutoff.first) + "-" + symbol(cutoff.second);
}

}  // namespace tarvelo::core
