/*
 * Builds structures from pairs of atomic number and count and compares their formula with the
 * expected text. With carbon present, carbon comes first and hydrogen second; without it, all
 * symbols are in alphabetical order, which is why sodium chloride reads ClNa.
 */
#include "tarvelo/structure/chemical_formula.hpp"

#include "tarvelo/structure/structure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

Structure withAtoms(const std::vector<std::pair<int, int>>& countsByNumber) {
  Structure s;
  // Atoms are added in the order listed, so the cases that list oxygen or hydrogen before carbon
  // show that the formula does not depend on atom order.
  for (const auto& [z, count] : countsByNumber)
    for (int i = 0; i < count; ++i) s.addAtom({z, {static_cast<double>(i), 0.0, 0.0}});
  return s;
}

TEST(ChemicalFormula, HillOrder) {
  const struct {
    std::vector<std::pair<int, int>> atoms;
    const char* expected;
  } cases[] = {
      {{{6, 6}, {1, 6}}, "C6H6"},
      {{{1, 4}, {6, 1}}, "CH4"},
      {{{6, 1}}, "C"},
      {{{1, 2}, {8, 1}}, "H2O"},
      {{{11, 1}, {17, 1}}, "ClNa"},
      {{{1, 2}}, "H2"},
      {{{8, 1}, {6, 2}, {1, 6}}, "C2H6O"},
      {{{17, 1}, {8, 1}, {7, 1}, {1, 1}, {6, 1}}, "CHClNO"},
      {{{6, 100}}, "C100"},
      {{{8, 1}, {6, 1}}, "CO"},
      {{{20, 1}, {6, 1}, {17, 2}}, "CCaCl2"},
      // Unknown elements count under X, sorted by its text.
      {{{0, 2}, {8, 1}, {200, 1}}, "OX3"},
      {{{0, 1}, {6, 1}, {1, 1}, {54, 1}}, "CHXXe"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(chemicalFormula(withAtoms(c.atoms)), c.expected);
}

}  // namespace
}  // namespace tarvelo::test
