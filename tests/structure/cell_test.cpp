/*
 * Checks whether three lattice vectors span a volume, how fractional and Cartesian coordinates
 * convert into each other, and how the corners and edges of a cell are numbered. The tests build
 * their cells by hand and share no state.
 */
#include "tarvelo/structure/cell.hpp"

#include <gtest/gtest.h>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Cell, VolumeAndDefinedness) {
  EXPECT_FALSE(Cell{}.hasVolume());
  EXPECT_FALSE((Cell{{1, 0, 0}, {2, 0, 0}, {0, 0, 3}}.hasVolume()));  // parallel vectors
  // The determinant of these axes is -8: a left-handed cell still counts as having a volume, and
  // the volume is reported as the positive 8.
  const Cell leftHanded{{0, 2, 0}, {2, 0, 0}, {0, 0, 2}};
  EXPECT_TRUE(leftHanded.hasVolume());
  EXPECT_DOUBLE_EQ(leftHanded.volume(), 8.0);
  EXPECT_FALSE((Cell{{1e-4, 0, 0}, {0, 1e-3, 0}, {0, 0, 1e-3}}.hasVolume()));  // det 1e-10
}

TEST(Cell, FractionalRoundTripInSkewedCell) {
  const Cell cell{{2.46, 0, 0}, {-1.23, 2.130422, 0}, {0.3, 0.2, 10}};
  for (const Vec3 f : {Vec3{0, 0, 0}, Vec3{0.25, 0.5, 0.75}, Vec3{-1.5, 2, 3.25}}) {
    expectNear(cell.cartesianToFractional(cell.fractionalToCartesian(f)), f, 1e-12);
  }
  // The round trip alone would also hold if both conversions swapped rows and columns. This fixes
  // the convention: a + b = (2.46 - 1.23, 2.130422, 0).
  expectNear(cell.fractionalToCartesian({1, 1, 0}), {1.23, 2.130422, 0});
}

TEST(Cell, FractionalOfFlatCellIsOrigin) {
  const Cell flat{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  EXPECT_EQ(flat.cartesianToFractional({3, 4, 5}), (Vec3{0, 0, 0}));
  EXPECT_EQ(Cell{}.cartesianToFractional({3, 4, 5}), (Vec3{0, 0, 0}));
}

TEST(Cell, CornersAndEdges) {
  const Cell cell{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  const auto corners = cell.corners();
  // Bit 0 of the index adds a, bit 1 adds b and bit 2 adds c, so corner 5 = 1 + 4 is a + c = (1,
  // 0, 3).
  const Vec3 expected[8] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0},
                            {0, 0, 3}, {1, 0, 3}, {0, 2, 3}, {1, 2, 3}};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(corners[k], expected[k]) << k;
  // Every edge joins corners that differ along exactly one lattice vector.
  for (const auto& [from, to] : cellEdges) {
    const int differing = from ^ to;
    EXPECT_TRUE(differing == 1 || differing == 2 || differing == 4) << from << "-" << to;
    EXPECT_LT(from, to);
  }
}

}  // namespace
}  // namespace tarvelo::test
