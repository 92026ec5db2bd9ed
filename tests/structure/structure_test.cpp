/*
 * Checks the structure record itself: what an empty one answers, how per-atom arrays and labels
 * keep one entry per atom, and what copying and moving leave behind. Setters refuse data of the
 * wrong length, while direct access to the members can bypass that check, so the reading methods
 * compare lengths again.
 */
#include "tarvelo/structure/structure.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

Structure twoAtoms() {
  Structure s;
  s.addAtom({6, {0, 0, 0}});
  // The distance between the atoms is 5 (3-4-5 triangle), which makes the geometry results exact.
  s.addAtom({8, {3, 4, 0}});
  return s;
}

TEST(Structure, DefaultIsEmpty) {
  const Structure s;
  EXPECT_TRUE(s.atoms.empty());
  EXPECT_EQ(s.cell, Cell{});
  EXPECT_EQ(s.cell.pbc, (std::array<bool, 3>{false, false, false}));
  EXPECT_TRUE(s.scalarArrays.empty() && s.vectorArrays.empty() && s.atomLabels.empty());
  EXPECT_TRUE(s.bondOrders.empty() && s.forcedBonds.empty() && s.forbiddenBonds.empty());
  // Without atoms there is nothing to average or measure, so both queries give zeros instead of
  // dividing by the atom count.
  EXPECT_EQ(s.centroid(), (Vec3{0, 0, 0}));
  EXPECT_EQ(s.radiusAbout({1, 2, 3}), 0.0);
}

TEST(Structure, ArraysOfWrongLengthAreRefused) {
  Structure s = twoAtoms();
  s.setScalarArray("q", {1.0, 2.0});
  s.setVectorArray("v", {{1, 2, 3}, {4, 5, 6}});
  // One entry too few and one too many: neither may replace the existing array or create a new
  // one.
  for (const auto& wrong : {std::vector<double>{9.0}, std::vector<double>{9.0, 9.0, 9.0}}) {
    s.setScalarArray("q", wrong);
    s.setScalarArray("new", wrong);
  }
  s.setVectorArray("v", {{0, 0, 0}});
  EXPECT_EQ(s.scalarArrays.size(), 1u);
  EXPECT_EQ(s.scalarArrays.at("q"), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(s.vectorArrays.at("v"), (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}}));

  Structure empty;
  // An empty array has the right length for a structure without atoms, so it is stored.
  empty.setScalarArray("e", {});
  EXPECT_EQ(empty.scalarArrays.count("e"), 1u);
}

TEST(Structure, AddAtomGrowsEveryPerAtomMember) {
  Structure s = twoAtoms();
  s.setScalarArray("q", {1.0, 2.0});
  s.setVectorArray("velocities", {{1, 1, 1}, {2, 2, 2}});
  s.addAtom({1, {0, 0, 1}});
  EXPECT_EQ(s.scalarArrays.at("q"), (std::vector<double>{1.0, 2.0, 0.0}));
  EXPECT_EQ(s.vectorArrays.at("velocities").back(), (Vec3{0, 0, 0}));
  // Labels are either absent or one per atom. Adding an atom to an unlabelled structure must not
  // create them; only once they exist does a new atom get a blank one.
  EXPECT_TRUE(s.atomLabels.empty());

  s.setAtomLabels({{"A", "ALA", 1, "CA"}, {"A", "ALA", 1, "O"}, {"A", "ALA", 1, "H"}});
  s.addAtom({1, {0, 0, 2}});
  ASSERT_EQ(s.atomLabels.size(), 4u);
  EXPECT_EQ(s.atomLabels.back(), ResidueInfo{});
}

TEST(Structure, ScalarArrayReadsAsZComponents) {
  Structure s = twoAtoms();
  s.setScalarArray("m", {1.5, -2.0});
  EXPECT_TRUE(s.hasArray("m"));
  // A scalar m stands for the vector (0, 0, m), so code that wants vectors can read either kind of
  // array.
  EXPECT_EQ(s.vectorArray("m"), (std::vector<Vec3>{{0, 0, 1.5}, {0, 0, -2.0}}));
  EXPECT_FALSE(s.hasArray("absent"));
  EXPECT_TRUE(s.vectorArray("absent").empty());
  // A scalar array left stale by direct member access does not count.
  s.scalarArrays["stale"] = {1.0};
  EXPECT_FALSE(s.hasArray("stale"));
  EXPECT_TRUE(s.vectorArray("stale").empty());
}

TEST(Structure, LabelsNeedOnePerAtom) {
  Structure s = twoAtoms();
  EXPECT_EQ(s.atomLabel(5), ResidueInfo{});
  EXPECT_EQ(s.atomLabel(5).residueSeq, 0);
  // One label for two atoms is refused as a whole, not applied to the first atom.
  s.setAtomLabels({{"A", "GLY", 1, "CA"}});
  EXPECT_TRUE(s.atomLabels.empty());
  s.setAtomLabels({{"A", "GLY", 1, "CA"}, {"B", "HOH", 2, "O"}});
  EXPECT_EQ(s.atomLabel(1).chainId, "B");
  // Labels are returned by reference. Equal addresses from two structures show that the default
  // belongs to neither, so the reference stays valid after the temporary structure is gone.
  EXPECT_EQ(&s.atomLabel(7), &Structure{}.atomLabel(0));  // one shared default
}

TEST(Structure, BondOrderIsSymmetric) {
  Structure s;
  // A pair without an entry has order 1, even in a structure without atoms.
  EXPECT_EQ(s.bondOrder(7, 3), 1);
  s.setBondOrder(7, 3, 2);
  EXPECT_EQ(s.bondOrder(7, 3), 2);
  EXPECT_EQ(s.bondOrder(3, 7), 2);
}

TEST(Structure, GeometryQueries) {
  const Structure s = twoAtoms();
  EXPECT_EQ(s.centroid(), (Vec3{1.5, 2, 0}));
  EXPECT_DOUBLE_EQ(s.radiusAbout({0, 0, 0}), 5.0);
}

TEST(Structure, CopyIsDeepAndMoveEmptiesTheSource) {
  Structure s = twoAtoms();
  s.cell = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {true, true, false}};
  s.setScalarArray("q", {1.0, 2.0});
  s.forceBond(0, 1);
  Structure copy = s;
  // Writing to the copy shows that the two structures do not share the array's storage.
  copy.scalarArrays.at("q")[0] = 7.0;
  EXPECT_EQ(s.scalarArrays.at("q")[0], 1.0);

  Structure moved = std::move(s);
  EXPECT_EQ(moved.atoms.size(), 2u);
  EXPECT_EQ(moved.cell.pbc[0], true);
  EXPECT_TRUE(s.atoms.empty());  // NOLINT(bugprone-use-after-move): the record promises this
  // A cell holds plain numbers, which an ordinary member-wise move would merely copy. The source's
  // cell has to be reset explicitly for the source to end up empty.
  EXPECT_EQ(s.cell, Cell{});
  EXPECT_TRUE(s.scalarArrays.empty() && s.forcedBonds.empty());

  Structure target = twoAtoms();
  // Move assignment has to replace the target's own atoms and reset the source just as move
  // construction does.
  target = std::move(moved);
  EXPECT_EQ(target.forcedBonds.size(), 1u);
  EXPECT_EQ(moved.cell, Cell{});
  EXPECT_TRUE(moved.atoms.empty());
}

}  // namespace
}  // namespace tarvelo::test
