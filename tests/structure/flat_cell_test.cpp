/*
 * Checks how a cell without volume is completed so that its periodic axes can still be used. A
 * zero axis that is not periodic is filled with a vector perpendicular to the others and long
 * enough to hold the atoms and a bond; otherwise the cell stays as it is, and the result tells
 * whether its periodicity had to be ignored.
 */
#include "tarvelo/structure/flat_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

Structure frameWith(const Cell& cell) {
  Structure frame;
  frame.cell = cell;
  // The atoms lie 3 Å apart along z and 1.4 Å along x, the extents that a filled axis has to
  // exceed.
  frame.atoms = {{6, {0, 0, -1}}, {6, {1.4, 0, 2}}};
  return frame;
}

TEST(CompleteFlatCell, FillsOnlyZeroNonPeriodicAxes) {
  // 2 * 1.15 * 2.44 = 5.612 Å: twice the radius, stretched by the tolerance factor.
  const double bond = 2 * 1.15 * 2.44;  // about the longest bond the rule allows (caesium)
  const struct {
    const char* name;
    Cell cell;
    FlatCellCompletion expected;
  } cases[] = {
      {"sheet as ase.build.graphene makes it", {{2.46, 0, 0}, {-1.23, 2.13, 0}, {0, 0, 0}, {true, true, false}},
       FlatCellCompletion::Completed},
      {"chain: one periodic axis", {{2.46, 0, 0}, {0, 0, 0}, {0, 0, 0}, {true, false, false}},
       FlatCellCompletion::Completed},
      {"zero a, periodic b and c", {{0, 0, 0}, {0, 3, 0}, {0, 0, 4}, {false, true, true}},
       FlatCellCompletion::Completed},
      {"cell with a volume", {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {true, true, false}}, FlatCellCompletion::None},
      {"not periodic", {{3, 0, 0}, {0, 3, 0}, {0, 0, 0}, {false, false, false}}, FlatCellCompletion::None},
      {"all zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {true, true, true}},
       FlatCellCompletion::PeriodicityIgnored},
      {"a zero periodic axis", {{3, 0, 0}, {0, 3, 0}, {0, 0, 0}, {true, true, true}},
       FlatCellCompletion::PeriodicityIgnored},
      {"parallel periodic axes", {{3, 0, 0}, {6, 0, 0}, {0, 0, 0}, {true, true, false}},
       FlatCellCompletion::PeriodicityIgnored},
      {"a non-zero flat axis", {{3, 0, 0}, {0, 3, 0}, {1, 1, 0}, {true, true, false}},
       FlatCellCompletion::PeriodicityIgnored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Structure frame = frameWith(c.cell);
    EXPECT_EQ(completeFlatCell(frame), c.expected);
    if (c.expected != FlatCellCompletion::Completed) {
      // Parallel periodic axes have no normal to fill in, and a flat axis that is not zero, such
      // as (1, 1, 0), is never overwritten, so these cells must come back equal to the input.
      EXPECT_EQ(frame.cell, c.cell);
      continue;
    }
    EXPECT_EQ(frame.cell.pbc, c.cell.pbc);
    // Positive, not just non-zero: the filled axis makes the cell right-handed. With b along y and
    // c along z, a has to point along +x.
    EXPECT_GT(frame.cell.determinant(), 0.0);
    const std::array<Vec3, 3> before{c.cell.a, c.cell.b, c.cell.c};
    const std::array<Vec3, 3> after{frame.cell.a, frame.cell.b, frame.cell.c};
    for (std::size_t k = 0; k < 3; ++k) {
      if (norm2(before[k]) > 0) {
        EXPECT_EQ(after[k], before[k]) << k;  // given axes stay as they are
        continue;
      }
      // In the chain case two axes are filled, so they must be perpendicular to each other as well
      // as to the given one.
      for (std::size_t j = 0; j < 3; ++j) {
        if (j != k) {
          EXPECT_NEAR(dot(after[k], after[j]), 0.0, 1e-9) << k << j;
        }
      }
      // Longer than the atoms' extent along it (3 Å at most here) plus the longest bond.
      EXPECT_GT(norm(after[k]), bond);
    }
  }
}

TEST(CompleteFlatCell, TheSheetsNormalSpansTheAtomsAndAnyBond) {
  Structure frame = frameWith({{2.46, 0, 0}, {-1.23, 2.13, 0}, {0, 0, 0}, {true, true, false}});
  ASSERT_EQ(completeFlatCell(frame), FlatCellCompletion::Completed);
  // Both given axes have z = 0, so their normal has no x or y part at all and the comparison can
  // be exact.
  EXPECT_EQ(frame.cell.c.x, 0.0);
  EXPECT_EQ(frame.cell.c.y, 0.0);
  // The bound is 3 + 5.52 = 8.52 Å, and c.z must be positive because a, b and c are right-handed.
  EXPECT_GT(frame.cell.c.z, 3.0 + 2 * 1.15 * 2.4);  // the atoms lie 3 Å apart along z
}

}  // namespace
}  // namespace tarvelo::test
