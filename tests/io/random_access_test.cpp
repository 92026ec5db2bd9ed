// Selections read through an index of frame positions: the same frames as reading in file order,
// with the file passed over once.

#include "binary_bytes.hpp"
#include "compress.hpp"
#include "temp_dir.hpp"

#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/io/selected_frames.hpp"
#include "tarvelo/io/trajectory_frames.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

// The selections below are chosen around this number: 10 names the last frame, 20 and 100 lie past
// the end, and the XDATCAR's second header stands before frame 6. Changing it moves those cases.
constexpr std::size_t frameCount = 11;

/// Frame f: atom k at (f, k, -f) (in the file's units), so that a frame tells its index.
std::vector<Vec3> framePositions(std::size_t f, std::size_t atoms) {
  std::vector<Vec3> positions;
  for (std::size_t k = 0; k < atoms; ++k) positions.push_back(Vec3{double(f), double(k), -double(f)});
  return positions;
}

// Only the atom count and the element carry over to a test; the positions are all 0, so a frame
// showing them was not read from the trajectory.
std::string topology(const TempDir& dir, std::size_t atoms) {
  std::string text = std::to_string(atoms) + "\n\n";
  for (std::size_t k = 0; k < atoms; ++k) text += "C 0 0 0\n";
  return dir.write("topology.extxyz", text);
}

/// Counts what the selection asks of the source.
class CountingSource final : public FrameSource {
 public:
  // Keeps a reference only: the wrapped source must outlive the counter.
  explicit CountingSource(FrameSource& frames) : frames_(frames) {}
  // The count goes up before the call is passed on, so a call that finds the end of the file, or
  // throws, is counted too.
  bool next(Structure& frame) override { return ++reads, frames_.next(frame); }
  bool skip() override { return ++skips, frames_.skip(); }
  // Passed on uncounted, so an index built through the counter holds the wrapped reader's own
  // positions, which seekFrame hands back to it.
  std::optional<FramePosition> framePosition() const override { return frames_.framePosition(); }
  void seekFrame(const FramePosition& position) override {
    ++seeks;
    frames_.seekFrame(position);
  }
  FrameTime lastFrameTime() const override { return frames_.lastFrameTime(); }
  std::size_t reads = 0, skips = 0, seeks = 0;

 private:
  FrameSource& frames_;
};

// All that one run through a selection shows its caller. The defaulted comparison is exact and
// covers every field, so a jumping run must agree with an ordered one on times, frames seen and
// the end of the file as well as on atoms.
struct Read {
  std::vector<std::size_t> indices;
  std::vector<Vec3> firstAtoms;
  std::vector<std::optional<std::int64_t>> steps;
  std::vector<std::optional<double>> times;
  std::vector<std::size_t> atomCounts;
  std::size_t seen = 0;
  bool ended = false;
  bool operator==(const Read&) const = default;
};

// `frames` must be the source that `selected` reads from, since the step and time of each frame
// are taken from it rather than from the selection.
Read readSelected(SelectedFrames& selected, FrameSource& frames) {
  Read read;
  Structure frame;
  std::size_t index = 0;
  while (selected.next(frame, index)) {
    read.indices.push_back(index);
    // at() throws on a frame without atoms; the files made here have at least one atom in each
    // frame.
    read.firstAtoms.push_back(frame.atoms.at(0).position);
    // Asked before the next frame is read, because the source tells only of the last one.
    read.steps.push_back(frames.lastFrameTime().timestep);
    read.times.push_back(frames.lastFrameTime().time);
    read.atomCounts.push_back(frame.atoms.size());
  }
  // Taken after the loop, once next has returned false, so both describe the finished run.
  read.seen = selected.framesSeen();
  read.ended = selected.fileEnded();
  return read;
}

std::unique_ptr<TrajectoryFrames> open(const std::string& path, const std::string& top) {
  TrajectoryRequest request;
  request.topology = top;
  // LAMMPS type 1 is carbon.
  if (path.ends_with(".lammpstrj")) {
    request.options.typeElements = {6};
    request.format = "lammps-dump-text";
  }
  return openTrajectory(path, request, nullptr);
}

// For each file and selection, one reader counts the frames, a second reads the selection in file
// order as the reference, and a third is indexed and then jumps. Separate readers keep one pass
// from starting where another stopped.
TEST(RandomAccess, SelectionsThroughTheIndexReadTheFramesOfTheFileInOrder) {
  TempDir dir;
  // Frames larger than the reader's buffer are passed over beyond the bytes read; small ones lie
  // within one buffer.
  for (const std::size_t atoms : {std::size_t{4}, std::size_t{30000}}) {
    DcdLayout dcd{false, false, true, false, 0, {}, {}};
    std::string trr, xtc;
    const std::array<double, 9> box{2, 0, 0, 0, 2, 0, 0, 0, 2};
    for (std::size_t f = 0; f < frameCount; ++f) {
      dcd.frames.push_back(framePositions(f, atoms));
      dcd.unitCells.push_back({20, 0, 21, 0, 0, 22});
      trr += trrFrame(framePositions(f, atoms), &box, 4);
      // XTC stores up to 9 atoms as plain floats and compresses larger frames, so only the round
      // of 4 atoms has an XTC file.
      if (atoms <= 9) xtc += xtcPlainFrame(framePositions(f, atoms), {2, 0, 0, 0, 2, 0, 0, 0, 2}, int(f));
    }
    std::vector<std::string> paths{dir.write("run.dcd", dcdFile(dcd)), dir.write("run.trr", trr)};
    if (!xtc.empty()) paths.push_back(dir.write("run.xtc", xtc));
    if (atoms <= 9) {
      // Text frames of other sizes, one with a time, CRLF line ends and a file ending without one.
      std::string extxyz, xyz;
      for (std::size_t f = 0; f < frameCount; ++f) {
        // Sizes run 1, 2, 3, 1, 2, 3 and so on, so a frame's position cannot be found by
        // multiplying its index by a fixed frame size.
        const std::size_t n = 1 + f % 3;
        // Only frame 4 has a time; one carried over to a neighbouring frame would show in
        // Read::times.
        extxyz += std::to_string(n) + "\r\nProperties=species:S:1:pos:R:3" +
                  (f == 4 ? std::string(" time=2.5") : std::string()) + "\r\n";
        xyz += std::to_string(n) + "\nframe " + std::to_string(f) + "\n";
        for (std::size_t k = 0; k < n; ++k) {
          extxyz += "C " + std::to_string(f) + " " + std::to_string(k) + " " + std::to_string(-double(f)) + "\r\n";
          xyz += "C " + std::to_string(f) + " " + std::to_string(k) + " 0\n";
        }
      }
      // Drops the last line end, so that frame 10 ends with the file itself.
      xyz.pop_back();
      // GROMACS .gro frames as gmx trjconv writes them, one after another (nm: frame f at x = f Å).
      std::string gro;
      for (std::size_t f = 0; f < frameCount; ++f) {
        const std::size_t n = 1 + f % 3;
        gro += "frame " + std::to_string(f) + "\n" + std::to_string(n) + "\n";
        for (std::size_t k = 0; k < n; ++k) {
          char line[64];
          // The fixed columns take 20 + 24 characters; with the line end and the terminating null
          // that is 46, within the 64 of the buffer.
          std::snprintf(line, sizeof line, "%5d%-5s%5s%5d%8.3f%8.3f%8.3f\n", 1, "GRA", "C", int(k + 1),
                        0.1 * double(f), 0.1 * double(k), 0.0);
          gro += line;
        }
        gro += "   2.00000   2.00000   2.00000\n";
      }
      std::string dump;
      for (std::size_t f = 0; f < frameCount; ++f) {
        const std::size_t n = 3;
        // Steps are ten times the index (frame 3 has step 30), so a step taken from another frame,
        // or an index in its place, is noticed.
        dump += "ITEM: TIMESTEP\n" + std::to_string(10 * f) + "\nITEM: NUMBER OF ATOMS\n" + std::to_string(n) +
                "\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\nITEM: ATOMS id type x y z\n";
        for (std::size_t k = 0; k < n; ++k)
          dump += std::to_string(k + 1) + " 1 " + std::to_string(f) + " " + std::to_string(k) + " 0\n";
      }
      paths.push_back(dir.write("run.lammpstrj", dump));
      paths.push_back(dir.write("run.extxyz", extxyz));
      paths.push_back(dir.write("run.xyz", xyz));
      paths.push_back(dir.write("run.gro", gro));
      // An XDATCAR whose cell changes after frame 5 (a header before each run of frames): a frame
      // jumped to is read under its own header, whichever header was read last.
      std::string xdatcar;
      for (std::size_t f = 0; f < frameCount; ++f) {
        // Frames 0 to 5 have an edge of 10 and frames 6 to 10 one of 20. Frame 6 has its atoms at
        // x = 0.16 of the edge, which is 3.2 under its own header but 1.6 under the first.
        if (f == 0 || f == 6) {
          const std::string edge = f == 0 ? "10" : "20";
          xdatcar += "sheet\n1.0\n" + edge + " 0 0\n0 " + edge + " 0\n0 0 " + edge + "\nC\n3\n";
        }
        xdatcar += "Direct configuration= " + std::to_string(f + 1) + "\n";
        for (std::size_t k = 0; k < 3; ++k)
          xdatcar += "0." + std::to_string(10 + f) + " 0." + std::to_string(10 + k) + " 0.5\n";
      }
      paths.push_back(dir.write("XDATCAR", xdatcar));
    }
    for (const std::string& path : paths) {
      // "xyz" matches .extxyz as well. These files name their own atoms, and the number of atoms
      // changes between frames in some, so they get no topology; DCD, TRR and XTC need one.
      const bool isText = path.ends_with("xyz") || path.ends_with("lammpstrj") || path.ends_with("gro") ||
                          path.ends_with("XDATCAR");
      const std::string top = isText ? std::string() : topology(dir, atoms);
      // Single frames, open ends, strides and negative bounds, with bounds outside the file (20,
      // 100, -100) and ranges whose start is not before their stop (3:3, -1:0).
      for (const char* text : {"-1", "-3:", "0", "5:", "::3", "-5:-1:2", "2:100", "20:", "-100:", "3:3", "-1:0",
                               "1:-1:4", "::100", "10"}) {
        SCOPED_TRACE(path + " " + std::to_string(atoms) + " atoms, --index " + text);
        const FrameSelection selection = parseFrameSelection(text);

        const auto counter = open(path, top);
        const std::size_t count = countFrames(*counter);
        ASSERT_EQ(count, frameCount);
        const FrameRange range = resolveFrameSelection(selection, count);
        const auto inOrder = open(path, top);
        SelectedFrames plain(*inOrder, range);
        const Read expected = readSelected(plain, *inOrder);

        const auto frames = open(path, top);
        CountingSource counting(*frames);
        FrameIndex index = indexFrames(counting);
        EXPECT_EQ(index.count, frameCount);
        ASSERT_EQ(index.positions.size(), frameCount);
        // Eleven skips pass over the frames and a twelfth finds the end.
        EXPECT_EQ(counting.skips, frameCount + 1) << "one pass";
        // Only the skips start again from 0. Reads and seeks run on, so the checks below also
        // count any made while indexing.
        counting.skips = 0;
        SelectedFrames jumping(counting, resolveFrameSelection(selection, index.count), std::move(index.positions));
        EXPECT_EQ(readSelected(jumping, counting), expected);
        EXPECT_EQ(counting.skips, 0u) << "the frames in between are jumped, not passed over";
        // Equality also rules out a further read at the end of the selection just to learn that it
        // is over.
        EXPECT_EQ(counting.reads, expected.indices.size());
        // An upper bound, since a frame that directly follows the one just read can be had without
        // a seek.
        EXPECT_LE(counting.seeks, expected.indices.size());
      }
    }
  }
}

// The frames are still counted; the empty list of positions is what tells a caller that it cannot
// jump.
TEST(RandomAccess, FilesThatCannotSeekGiveNoPositions) {
  TempDir dir;
  const std::string top = topology(dir, 2);
  std::string xtc;
  for (std::size_t f = 0; f < 3; ++f) xtc += xtcPlainFrame(framePositions(f, 2), {}, int(f));
  std::string xyz;
  for (std::size_t f = 0; f < 3; ++f) xyz += "1\n\nC " + std::to_string(f) + " 0 0\n";
  for (const auto& [path, fileTopology] :
       {std::tuple{dir.write("run.xtc.gz", compress("gzip", xtc)), top},
        std::tuple{dir.write("run.xyz.bz2", compress("bzip2", xyz)), std::string()}}) {
    SCOPED_TRACE(path);
    const auto frames = open(path, fileTopology);
    const FrameIndex index = indexFrames(*frames);
    EXPECT_EQ(index.count, 3u);
    EXPECT_TRUE(index.positions.empty());
  }
}

TEST(RandomAccess, AFrameJumpedToFailsWithTheMessageItWouldHaveInOrder) {
  TempDir dir;
  const std::string top = topology(dir, 2);
  std::string xtc;
  for (std::size_t f = 0; f < 3; ++f) xtc += xtcPlainFrame(framePositions(f, 2), {}, int(f));
  // Three whole frames, then the first 50 bytes of a fourth: its header is begun, but no
  // coordinates follow.
  xtc += xtcPlainFrame(framePositions(3, 2), {}, 3).substr(0, 50);
  // Three frames, of which frame 1 has an x where a number belongs. The selection -2 picks it, as
  // 3 - 2 = 1, and the frame after it is sound.
  const std::string extxyz = "1\nProperties=species:S:1:pos:R:3\nC 0 0 0\n2\n\nC 0 0 0\nC 1 x 0\n1\n\nC 0 0 0\n";
  for (const auto& [boundPath, boundTopology, boundText] :
       {std::tuple{dir.write("cut.xtc", xtc), top, "2:"},
        std::tuple{dir.write("bad.extxyz", extxyz), std::string(), "-2"}}) {
    // A lambda may not capture a structured binding before C++20 (clang 14): plain names it can.
    const std::string& path = boundPath;
    const std::string& fileTopology = boundTopology;
    const char* const text = boundText;
    SCOPED_TRACE(path);
    // Opens the file afresh for each call and gives back the error's text, so the two ways of
    // reading can be compared as strings.
    const auto messageOf = [&](bool indexed) {
      const auto frames = open(path, fileTopology);
      try {
        // Left empty when not indexed, which makes SelectedFrames read in file order; the count is
        // then the 3 set below.
        std::vector<FramePosition> positions;
        std::size_t count = 3;
        if (indexed) {
          FrameIndex index = indexFrames(*frames);
          count = index.count;
          positions = std::move(index.positions);
          EXPECT_EQ(positions.size(), count);
        }
        SelectedFrames selected(*frames, resolveFrameSelection(parseFrameSelection(text), count), positions);
        // The frames read are dropped: only the exception matters here.
        readSelected(selected, *frames);
      } catch (const std::runtime_error& error) {
        return std::string(error.what());
      }
      return std::string("no error");
    };
    EXPECT_EQ(messageOf(true), messageOf(false));
  }
}

}  // namespace
}  // namespace tarvelo::test
