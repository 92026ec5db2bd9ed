/*
 * Checks that the Lattice entry of an extxyz header becomes the cell, its second triple giving
 * cell.b, and that all three axes are then periodic although the header has no pbc entry.
 */
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/native_frames.hpp"

#include <gtest/gtest.h>

namespace tarvelo::core {
namespace {

std::vector<Structure> readText(const std::string& text, const std::string& format) {
  auto frames = detail::nativeFramesOfText(text, format, ReadOptions{});
  std::vector<Structure> out;
  // One frame object serves all calls to next, so each frame is copied out before the following
  // call can change it.
  Structure frame;
  while (frames->next(frame)) out.push_back(frame);
  return out;
}

TEST(ExtxyzFrames, LatticeGivesCellAndPeriodicity) {
  const auto frames = readText(
      "2\nLattice=\"3 0 0 0 4 0 0 0 5\" Properties=species:S:1:pos:R:3:forces:R:3\n"
      "C 0 0 0 1 2 3\nO 1.5 2 2.5 0 0 0\n",
      "extxyz");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].atoms[1].atomicNumber, 8);
  EXPECT_EQ(frames[0].atoms[1].position, (Vec3{1.5, 2, 2.5}));
  EXPECT_EQ(frames[0].cell.b, (Vec3{0, 4, 0}));
  EXPECT_EQ(frames[0].cell.pbc, (std::array<bool, 3>{true, true, true}));
}

}  // namespace
}  // namespace tarvelo::core
