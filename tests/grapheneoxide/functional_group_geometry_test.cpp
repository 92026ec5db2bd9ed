/*
 * Checks the lookup of group properties by code and the placement of the atoms of hydroxyl,
 * epoxide, carbonyl and carboxyl groups. Each placement function takes carbon positions with a
 * side or an outward normal and returns atoms with element and position, which are compared with
 * values worked out by hand. Exact comparison is used where the arithmetic allows it, and a
 * tolerance where trigonometry or a square root comes in.
 */
#include "tarvelo/grapheneoxide/functional_group_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

void expectNear(const Vec3& actual, const Vec3& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(FunctionalGroupCatalogue, CodesAndCounts) {
  struct Case {
    std::uint8_t code;
    const char* name;
    bool edge;
    std::int32_t carbons;
    std::int32_t oxygens;
  };
  // Codes 4 and 255 stand for unknown input: the lookups answer with "?", a basal group, one
  // carbon and one oxygen instead of failing.
  const Case cases[] = {{0, "epoxide", false, 2, 1}, {1, "hydroxyl", false, 1, 1},
                        {2, "carboxyl", true, 1, 2}, {3, "carbonyl", true, 1, 1},
                        {4, "?", false, 1, 1},       {255, "?", false, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_STREQ(functionalGroupName(c.code), c.name);
    EXPECT_EQ(isEdgeGroup(c.code), c.edge);
    EXPECT_EQ(boundCarbonCount(c.code), c.carbons);
    EXPECT_EQ(groupOxygenCount(c.code), c.oxygens);
  }
  EXPECT_EQ(static_cast<int>(FunctionalGroupKind::Carbonyl), 3);
}

TEST(FunctionalGroupGeometry, HydroxylBelowTheSheet) {
  const auto atoms = hydroxylAtoms({0, 0, 5}, -1.0, 0.0);
  EXPECT_EQ(atoms[0].atomicNumber, 8);
  // The oxygen sits 1.48 from the carbon along z, so side -1 gives 5 - 1.48 = 3.52. The hydrogen
  // goes 0.3234 further the same way and 0.9212 sideways.
  EXPECT_EQ(atoms[0].position, (Vec3{0, 0, 3.52}));
  EXPECT_EQ(atoms[1].atomicNumber, 1);
  expectNear(atoms[1].position, {0.9211999999999999, 0, 3.52 - 0.3234}, 1e-15);
  // A quarter turn moves the sideways offset from x to y. The O-H length does not depend on the
  // angle: the root of 0.9212² + 0.3234² is about 0.976.
  const auto above = hydroxylAtoms({1, 2, 0}, 1.0, M_PI / 2);
  expectNear(above[1].position, {1, 2 + 0.9212, 1.48 + 0.3234}, 1e-12);
  EXPECT_NEAR(norm(above[1].position - above[0].position), 0.976, 1e-3);
}

TEST(FunctionalGroupGeometry, EpoxideHeightFollowsBondLength) {
  const Cell none;
  // The oxygen stands over the middle of the bond, high enough for a C-O length of 1.44. Half the
  // bond is 0.7101, so the height is the root of 2.0736 - 0.5043, about 1.2527.
  const Atom plain = epoxideAtom({0, 0, 1}, {1.4202816622064793, 0, 1}, 1.0, false, none);
  EXPECT_EQ(plain.atomicNumber, 8);
  EXPECT_NEAR(norm(plain.position - Vec3{0, 0, 1}), 1.44, 1e-12);
  EXPECT_NEAR(plain.position.z, 1 + 1.2527, 1e-4);
  // Half of 2.6 is 1.3, which leaves 2.0736 - 1.69 = 0.3836 under the root and a height of about
  // 0.619.
  const Atom stretched = epoxideAtom({0, 0, 0}, {0, 2.6, 0}, -1.0, false, none);
  expectNear(stretched.position, {0, 1.3, -std::sqrt(0.3836)}, 1e-12);
  // Half of 2.8 would give a height of about 0.337, but the result stops at 0.5. At this length
  // the C-O distance is no longer 1.44.
  const Atom broken = epoxideAtom({0, 0, 0}, {2.8, 0, 0}, 1.0, false, none);
  EXPECT_EQ(broken.position, (Vec3{1.4, 0, 0.5}));
}

TEST(FunctionalGroupGeometry, EpoxideAcrossPeriodicBoundaryStaysNextToFirstCarbon) {
  const Cell cell{{4.92, 0, 0}, {2.46, 4.260844986619438, 0}, {0, 0, 10}, {true, true, true}};
  // The bond from an atom at the right end of the cell to its neighbour through the boundary.
  const Vec3 p1{4.92 - 0.1, 0.0, 5.0};
  const Vec3 p2{1.4202816622064793 - 0.1 - 0.1, 0.0, 5.0};
  // The direct difference in x is about -3.60; adding the cell length 4.92 gives the short bond of
  // about 1.32. Half of that from p1 puts the oxygen near 5.48, outside the cell, and it must stay
  // there unwrapped.
  const Atom oxygen = epoxideAtom(p1, p2, 1.0, true, cell);
  EXPECT_GT(oxygen.position.x, 4.92);
  EXPECT_NEAR(oxygen.position.x - p1.x, (1.4202816622064793 - 0.1) / 2, 1e-12);
  // The same pair without the periodic flag spans the cell.
  EXPECT_LT(epoxideAtom(p1, p2, 1.0, false, cell).position.x, 4.0);
}

TEST(FunctionalGroupGeometry, Carbonyl) {
  const Atom oxygen = carbonylAtom({1, 1, 2}, {0, -1, 0});
  EXPECT_EQ(oxygen.atomicNumber, 8);
  EXPECT_EQ(oxygen.position, (Vec3{1, 1 - 1.23, 2}));
}

TEST(FunctionalGroupGeometry, CarboxylOrientations) {
  // The group's carbon lies 1.48 out along the normal. Orientation A puts the bare oxygen on the
  // negative y side and the oxygen that carries the hydrogen on the positive side.
  const auto a = carboxylAtoms({0, 0, 0}, {1, 0, 0}, CarboxylOrientation::A);
  EXPECT_EQ(a[0].atomicNumber, 6);
  EXPECT_EQ(a[1].atomicNumber, 8);
  EXPECT_EQ(a[2].atomicNumber, 8);
  EXPECT_EQ(a[3].atomicNumber, 1);
  expectNear(a[0].position, {1.48, 0, 0}, 1e-15);
  expectNear(a[1].position, {1.48 + 0.605, -1.048, 0}, 1e-3);
  expectNear(a[2].position, {2.15, 1.160, 0}, 1e-3);
  expectNear(a[3].position, {3.101, 0.923, 0}, 1e-3);
  const auto b = carboxylAtoms({0, 0, 0}, {1, 0, 0}, CarboxylOrientation::B);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b[i].atomicNumber, a[i].atomicNumber);
    // B is A mirrored in the line of the normal, so only y changes sign, and it does so exactly.
    EXPECT_EQ(b[i].position, (Vec3{a[i].position.x, -a[i].position.y, 0}));
  }
  EXPECT_EQ(mirrored(CarboxylOrientation::A), CarboxylOrientation::B);
  // C–O–H angle of 106° and the two oxygens 120° apart seen from the group's carbon.
  const Vec3 oc = a[0].position - a[2].position;
  const Vec3 oh = a[3].position - a[2].position;
  // The coordinates above are rounded to about 1e-3, so the angles are checked separately and much
  // more tightly.
  EXPECT_NEAR(std::acos(dot(oc, oh) / (norm(oc) * norm(oh))) * 180 / M_PI, 106.0, 1e-9);
  const Vec3 c1 = a[1].position - a[0].position;
  const Vec3 c2 = a[2].position - a[0].position;
  EXPECT_NEAR(std::acos(dot(c1, c2) / (norm(c1) * norm(c2))) * 180 / M_PI, 120.0, 1e-9);
  // A tilted normal and a raised carbon keep every atom in the carbon's plane.
  const Vec3 n{std::sqrt(0.5), -std::sqrt(0.5), 0};
  for (const Atom& atom : carboxylAtoms({3, 4, 7}, n, CarboxylOrientation::B))
    EXPECT_EQ(atom.position.z, 7.0);
}

}  // namespace
}  // namespace tarvelo::test
