/*
 * Checks that editing a structure keeps its atoms, per-atom arrays, labels and index-based bond
 * data in step. Bonds are stored as pairs of atom indices with the smaller index first, so
 * removing or reordering atoms has to renumber the pairs, and edits that make no sense must leave
 * the structure unchanged.
 */
#include "tarvelo/structure/structure.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

Structure chain(int count) {
  Structure s;
  // The atomic number is the original index plus one, so it identifies an atom after it has moved.
  for (int i = 0; i < count; ++i) s.addAtom({i + 1, {static_cast<double>(i), 0, 0}});
  return s;
}

std::vector<int> numbers(const Structure& s) {
  std::vector<int> result;
  for (const Atom& atom : s.atoms) result.push_back(atom.atomicNumber);
  return result;
}

TEST(StructureEdits, RemoveAtomShiftsEveryIndex) {
  Structure s = chain(3);
  s.setScalarArray("q", {0.0, 1.0, 2.0});
  s.setAtomLabels({{"A", "", 0, "a"}, {"B", "", 0, "b"}, {"C", "", 0, "c"}});
  s.forceBond(0, 1);
  s.forceBond(0, 2);
  s.forbidBond(1, 2);
  // Atom 7 does not exist, but a forbidden pair may name it and is renumbered like the others.
  s.forbidBond(2, 7);
  s.setBondOrder(1, 2, 2);
  s.setBondOrder(0, 2, 3);
  // Pairs with atom 1 vanish and higher indices drop by one: forced (0, 2) becomes (0, 1),
  // forbidden (2, 7) becomes (1, 6).
  s.removeAtom(1);
  EXPECT_EQ(numbers(s), (std::vector<int>{1, 3}));
  EXPECT_EQ(s.scalarArrays.at("q"), (std::vector<double>{0.0, 2.0}));
  EXPECT_EQ(s.atomLabels[1].chainId, "C");
  EXPECT_EQ(s.forcedBonds, (std::vector<AtomPair>{{0, 1}}));
  EXPECT_EQ(s.forbiddenBonds, (std::vector<AtomPair>{{1, 6}}));
  EXPECT_EQ(s.bondOrders, (std::map<AtomPair, std::int32_t>{{{0, 1}, 3}}));

  const Structure before = s;
  // Index 5 is past the two atoms left. The pair (1, 6) would turn into (1, 5) if indices were
  // shifted anyway.
  s.removeAtom(5);
  EXPECT_EQ(numbers(s), numbers(before));
  EXPECT_EQ(s.forbiddenBonds, before.forbiddenBonds);
}

TEST(StructureEdits, ReorderMovesAtomsArraysAndBonds) {
  Structure s = chain(3);  // A=1, B=2, C=3
  s.setVectorArray("v", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
  s.forceBond(0, 1);
  s.forbidBond(1, 9);
  s.setBondOrder(0, 2, 2);
  // Each entry is the old index of the atom that goes to that place: old 2 moves to 0, old 0 to 1,
  // old 1 to 2. Read the other way round, the order would give 2, 3, 1. The pair (0, 2) becomes
  // (1, 0) and is stored as (0, 1).
  s.reorderAtoms({2, 0, 1});
  EXPECT_EQ(numbers(s), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(s.vectorArrays.at("v")[0], (Vec3{2, 2, 2}));
  EXPECT_EQ(s.forcedBonds, (std::vector<AtomPair>{{1, 2}}));
  EXPECT_EQ(s.forbiddenBonds, (std::vector<AtomPair>{{2, 9}}));  // out of range index kept
  EXPECT_EQ(s.bondOrders, (std::map<AtomPair, std::int32_t>{{{0, 1}, 2}}));
}

TEST(StructureEdits, ReorderRejectsAnythingButAPermutation) {
  // In turn: a duplicate, too few entries, an index out of range, and too many entries.
  for (const std::vector<std::size_t>& bad :
       {std::vector<std::size_t>{0, 0, 1}, {0, 1}, {0, 1, 3}, {0, 1, 2, 3}}) {
    Structure s = chain(3);
    s.forceBond(0, 1);
    s.reorderAtoms(bad);
    EXPECT_EQ(numbers(s), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.forcedBonds, (std::vector<AtomPair>{{0, 1}}));
  }
  Structure empty;
  empty.reorderAtoms({});
  EXPECT_TRUE(empty.atoms.empty());
}

TEST(StructureEdits, SwapKeepsPairNormalised) {
  Structure s = chain(2);
  s.forceBond(0, 1);
  // The swap turns (0, 1) into (1, 0); it must be stored as (0, 1) again, or resetBond would not
  // find it.
  s.reorderAtoms({1, 0});
  EXPECT_EQ(s.forcedBonds, (std::vector<AtomPair>{{0, 1}}));
  s.resetBond(0, 1);
  EXPECT_TRUE(s.forcedBonds.empty());
}

TEST(StructureEdits, ClearKeepsBondInformation) {
  Structure s = chain(3);
  s.cell = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {true, true, true}};
  s.setScalarArray("q", {1, 2, 3});
  s.forceBond(0, 2);
  s.forbidBond(0, 1);
  s.setBondOrder(1, 2, 2);
  // The kept pairs are plain indices, so they apply again once atoms with these indices are added.
  s.clear();
  EXPECT_TRUE(s.atoms.empty() && s.scalarArrays.empty());
  EXPECT_EQ(s.cell, Cell{});
  EXPECT_EQ(s.forcedBonds.size(), 1u);
  EXPECT_EQ(s.forbiddenBonds.size(), 1u);
  EXPECT_EQ(s.bondOrder(2, 1), 2);
}

TEST(StructureEdits, BondOrderClampsAndErases) {
  Structure s;
  s.setBondOrder(0, 1, 7);
  EXPECT_EQ(s.bondOrder(0, 1), 4);
  s.setBondOrder(1, 0, 3);
  EXPECT_EQ(s.bondOrder(0, 1), 3);
  // 1 is the order of any pair without an entry, so setting 1 or less removes the entry instead of
  // storing it.
  for (int erasing : {1, 0, -3}) {
    s.setBondOrder(0, 1, 2);
    s.setBondOrder(0, 1, erasing);
    EXPECT_TRUE(s.bondOrders.empty()) << erasing;
  }
  s.setBondOrder(4, 4, 2);
  EXPECT_TRUE(s.bondOrders.empty());
}

TEST(StructureEdits, ForceAndForbidAreExclusive) {
  Structure s = chain(5);
  // Forcing needs two different existing atoms, while forbidding accepts indices out of range and
  // refuses only a pair of an atom with itself.
  s.forceBond(2, 9);
  s.forceBond(-1, 2);
  s.forceBond(3, 3);
  EXPECT_TRUE(s.forcedBonds.empty());
  s.forbidBond(2, 9);
  s.forbidBond(-1, 2);
  s.forbidBond(3, 3);
  EXPECT_EQ(s.forbiddenBonds, (std::vector<AtomPair>{{2, 9}, {-1, 2}}));

  s.forbidBond(1, 3);
  // Forcing takes the pair off the forbidden list, and the repeated call in the other order adds
  // no second entry.
  s.forceBond(3, 1);
  s.forceBond(1, 3);
  EXPECT_EQ(s.forcedBonds, (std::vector<AtomPair>{{1, 3}}));
  EXPECT_EQ(s.forbiddenBonds, (std::vector<AtomPair>{{2, 9}, {-1, 2}}));
  s.forbidBond(3, 1);
  EXPECT_TRUE(s.forcedBonds.empty());
  EXPECT_EQ(s.forbiddenBonds.back(), (AtomPair{1, 3}));

  s.setBondOrder(1, 3, 2);
  // Only the forced and forbidden lists are overrides; bond orders survive.
  s.clearBondOverrides();
  EXPECT_TRUE(s.forcedBonds.empty() && s.forbiddenBonds.empty());
  EXPECT_EQ(s.bondOrder(1, 3), 2);
}

}  // namespace
}  // namespace tarvelo::test
