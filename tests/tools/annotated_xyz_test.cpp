#include "annotated_xyz.hpp"

#include "tarvelo/analysis/ring_percolation.hpp"

#include <gtest/gtest.h>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

/// The comment line of the frame's annotated block.
std::string commentLine(const Structure& frame) {
  const RingPercolationReport report = analyzeRingPercolation(frame);
  const std::string text = tools::annotatedXyzFrame(frame, report, ringPercolationAtoms(frame, report), 0);
  const std::size_t start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// A frame is periodic only along the axes of a cell with a volume: flags read without one (an
// extended XYZ frame with pbc="T T T" and no Lattice) are not written back as periodic.
TEST(AnnotatedXyz, PbcIsThatOfTheCell) {
  const struct {
    const char* name;
    Cell cell;
    bool lattice;
    const char* pbc;
  } cases[] = {
      {"cell", {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {true, true, false}}, true, "pbc=\"T T F\""},
      {"no cell", {{}, {}, {}, {true, true, true}}, false, "pbc=\"F F F\""},
      {"flat cell", {{10, 0, 0}, {0, 10, 0}, {}, {true, true, false}}, false, "pbc=\"F F F\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Structure frame;
    frame.addAtom({6, {1, 1, 1}});
    frame.cell = c.cell;
    const std::string line = commentLine(frame);
    EXPECT_EQ(line.find("Lattice=") != std::string::npos, c.lattice) << line;
    EXPECT_EQ(line.substr(line.rfind(" pbc=") + 1), c.pbc) << line;
  }
}

// The comment line carries the frame's timestep and time where its file gives them, so that the
// annotated frames line up with the input's in OVITO and ase gui; the time as read back by ASE.
TEST(AnnotatedXyz, TimestepAndTimeAreInTheCommentLine) {
  Structure frame;
  frame.addAtom({6, {1, 1, 1}});
  const RingPercolationReport report = analyzeRingPercolation(frame);
  const RingPercolationAtoms atoms = ringPercolationAtoms(frame, report);
  const struct {
    const char* name;
    FrameTime time;
    const char* expected;  // between the largest domain and pbc
  } cases[] = {
      {"neither", {}, ""},
      {"timestep only", {std::int64_t{12000}, std::nullopt}, " timestep=12000"},
      {"both", {std::int64_t{-5}, 0.1}, " timestep=-5 time=0.1"},
      {"time only", {std::nullopt, 2.5e-13}, " time=2.5e-13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        tools::annotatedXyzFrame(frame, report, atoms, 3, {}, {c.time, std::nullopt, {}});
    const std::size_t from = text.find("\"F F F\"") + 7;  // the end of percolates
    EXPECT_EQ(text.substr(from, text.find(" pbc=") - from), c.expected) << text;
  }
}

}  // namespace
}  // namespace tarvelo::test
