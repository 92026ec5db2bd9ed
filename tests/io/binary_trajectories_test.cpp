// The DCD, XTC and TRR readers on files written byte by byte: the variants no writer at hand
// makes, and the faults of files cut short or corrupt. The comparison with MDAnalysis on the
// files it writes is in mdanalysis_agreement_test.cpp.

#include "binary_bytes.hpp"
#include "compress.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"

#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/selected_frames.hpp"
#include "tarvelo/io/trajectory_frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

// All these values are binary fractions, so they go through the 32-bit floats of a DCD file
// unchanged and a test may compare them with EXPECT_EQ. A value such as 0.1 would need a
// tolerance.
const std::vector<Vec3> threeAtoms{{1.5, -2.25, 3.0}, {0.125, 7.5, -1.0}, {10.0, 0.0, 2.5}};

/// An extended XYZ topology of carbon, oxygen and hydrogen atoms, in that order, `atoms` long.
std::string topology(const TempDir& dir, std::size_t atoms) {
  std::string text = std::to_string(atoms) + "\n\n";
  const char* symbols[] = {"C", "O", "H"};
  // The symbols repeat every three atoms, so four atoms are C, O, H, C. Every position is zero, so
  // a position taken from the topology instead of the trajectory would show in the comparisons.
  for (std::size_t k = 0; k < atoms; ++k) text += std::string(symbols[k % 3]) + " 0 0 0\n";
  // The atom count in the name keeps topologies of different lengths apart in one directory; a
  // test that needs 3 and 4 atoms uses both at once.
  return dir.write("topology-" + std::to_string(atoms) + ".extxyz", text);
}

// An empty `topologyPath` stands for no topology, and an empty `format` leaves the choice to the
// library. Opening can already throw, so tests of refusals put this call inside errorOf.
std::unique_ptr<TrajectoryFrames> open(const std::string& path, const std::string& topologyPath,
                                       const std::string& format = "") {
  TrajectoryRequest request;
  request.topology = topologyPath;
  request.format = format;
  return openTrajectory(path, request, nullptr);
}

// The frame is refilled in place and copied into the list. An error from next() leaves this
// function and the frames read before it are lost, which is why failure() below does its own
// counting.
std::vector<Structure> readAll(TrajectoryFrames& frames) {
  std::vector<Structure> out;
  Structure frame;
  while (frames.next(frame)) out.push_back(frame);
  return out;
}

void expectVec(const Vec3& actual, const Vec3& expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Runs all eight combinations of byte order, marker width and unit cell. A wrong guess of the
// marker width or byte order would misplace every later record, so reading two whole frames checks
// the detection as well as the values.
TEST(DcdReader, ReadsBothByteOrdersAndMarkerWidthsWithAndWithoutCells) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  const int elements[] = {6, 8, 1};
  for (bool big : {false, true})
    for (bool wide : {false, true})
      for (bool cells : {false, true}) {
        // The fourth flag repeats `cells`, so the files with cells also carry a fourth coordinate
        // record in each frame. The reader must step over it to find frame 1.
        DcdLayout layout{big, wide, cells, cells, 0, {threeAtoms, threeAtoms}, {}};
        // Makes the second frame differ from the first, so that a reader returning the same frame
        // twice fails.
        layout.frames[1][2].x = -4.0;
        // The zeros in the angle places are cosines, so they mean 90 degrees and the boxes are 20
        // x 21 x 22 and 30 x 31 x 32. dcdFile leaves these numbers out when `cells` is false.
        layout.unitCells = {{20, 0, 21, 0, 0, 22}, {30, 0, 31, 0, 0, 32}};
        SCOPED_TRACE(std::string(big ? "big" : "little") + (wide ? ", 64-bit markers" : "") +
                     (cells ? ", cells" : ""));
        const auto frames = open(dir.write("run.dcd", dcdFile(layout)), top);
        EXPECT_EQ(frames->format(), "dcd");
        EXPECT_EQ(frames->reader(), TrajectoryReader::Native);
        const auto read = readAll(*frames);
        ASSERT_EQ(read.size(), 2u);
        for (std::size_t f = 0; f < 2; ++f) {
          ASSERT_EQ(read[f].atoms.size(), 3u);
          for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(read[f].atoms[k].position, layout.frames[f][k]);
            EXPECT_EQ(read[f].atoms[k].atomicNumber, elements[k]);
          }
          if (cells) {
            // The stored lengths are a, a + 1 and a + 2 in both frames, so one starting value
            // gives all three expected vectors.
            const double a = f == 0 ? 20 : 30;
            EXPECT_EQ(read[f].cell.a, (Vec3{a, 0, 0}));
            EXPECT_EQ(read[f].cell.b, (Vec3{0, a + 1, 0}));
            EXPECT_EQ(read[f].cell.c, (Vec3{0, 0, a + 2}));
            EXPECT_EQ(read[f].cell.pbc, (std::array<bool, 3>{true, true, true}));
          } else {
            EXPECT_EQ(read[f].cell, Cell{});
          }
        }
      }
}

// The same six places of a DCD cell block can hold cosines, degrees or a box matrix. Each case
// stores one reading and states the cell it must give; the first two describe one box and so must
// agree.
TEST(DcdReader, TellsTheCellConventionsApartAsMdanalysisDoes) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  const double cos80 = std::cos(80.0 * std::numbers::pi / 180.0);
  const double cos95 = std::cos(95.0 * std::numbers::pi / 180.0);
  const double cos110 = std::cos(110.0 * std::numbers::pi / 180.0);
  // Lengths 20, 21, 22 and angles 80, 95, 110, stored [A, gamma, B, beta, alpha, C].
  const double cz = std::sqrt(1 - cos95 * cos95 - std::pow((cos80 - cos95 * cos110) / std::sin(110 * std::numbers::pi / 180), 2));
  // The box has a along x and b in the xy plane. With alpha = 80 between b and c, beta = 95
  // between a and c and gamma = 110 between a and b, the unit vector of c is cos beta, (cos alpha
  // - cos beta cos gamma) / sin gamma, and the z part that makes its length 1.
  const Cell triclinic{{20, 0, 0},
                       {21 * cos110, 21 * std::sin(110 * std::numbers::pi / 180), 0},
                       {22 * cos95, 22 * (cos80 - cos95 * cos110) / std::sin(110 * std::numbers::pi / 180), 22 * cz},
                       {true, true, true}};
  // A negative entry alone does not mean a box matrix: cos 110 is about -0.34 and cos 95 about
  // -0.09, and that case must still read as cosines. The -3 of the matrix case lies outside [-1,
  // 1], so it can be no cosine. The last case has zero lengths, which give no cell even though its
  // angles are 90 degrees.
  const struct {
    const char* name;
    std::array<double, 6> stored;
    Cell expected;
  } cases[] = {
      {"cosines", {20, cos110, 21, cos95, cos80, 22}, triclinic},
      {"degrees", {20, 110, 21, 95, 80, 22}, triclinic},
      {"right angles as cosines", {20, 0, 21, 0, 0, 22}, {{20, 0, 0}, {0, 21, 0}, {0, 0, 22}, {true, true, true}}},
      // Newer CHARMM: the lower triangle of the box matrix, told by a negative entry.
      {"box matrix", {20, -3, 21, 2, 1, 22}, {{20, -3, 2}, {-3, 21, 1}, {2, 1, 22}, {true, true, true}}},
      {"no cell", {0, 90, 0, 90, 90, 0}, Cell{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DcdLayout layout{false, false, true, false, 0, {threeAtoms}, {c.stored}};
    const auto read = readAll(*open(dir.write("cell.dcd", dcdFile(layout)), top));
    ASSERT_EQ(read.size(), 1u);
    // The expected vectors come from cosines and square roots worked out here, so the last digits
    // may differ from the reader's and a small tolerance is needed.
    expectVec(read[0].cell.a, c.expected.a, 1e-12, "a");
    expectVec(read[0].cell.b, c.expected.b, 1e-12, "b");
    expectVec(read[0].cell.c, c.expected.c, 1e-12, "c");
    EXPECT_EQ(read[0].cell.pbc, c.expected.pbc);
  }
}

TEST(DcdReader, ReadsTheBoxMatrixWhereTheHeaderNamesCharmm46OrLater) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  // A triclinic box whose tilts lie within [-1, 1] Å: read as cosines, they would be angles.
  const std::array<double, 6> stored{20, 0.5, 21, 0.25, 0.5, 22};
  // The stored order is xx, xy, yy, xz, yz, zz, and the matrix is symmetric: the 0.5 in second
  // place appears as both a.y and b.x.
  const Cell matrix{{20, 0.5, 0.25}, {0.5, 21, 0.5}, {0.25, 0.5, 22}, {true, true, true}};
  // Versions 45 and 46 stand on either side of the limit, so a comparison that is off by one
  // fails. The numbers in the file are the same in all four cases; only the header's version
  // differs.
  const struct {
    std::int32_t version;
    bool boxMatrix;
  } cases[] = {{24, false}, {45, false}, {46, true}, {48, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    DcdLayout layout{false, false, true, false, 0, {threeAtoms, threeAtoms}, {stored, {0, 0, 0, 0, 0, 0}}};
    layout.version = c.version;
    const auto read = readAll(*open(dir.write("charmm.dcd", dcdFile(layout)), top));
    ASSERT_EQ(read.size(), 2u);
    if (c.boxMatrix) {
      EXPECT_EQ(read[0].cell, matrix);
    } else {
      EXPECT_EQ(read[0].cell.a, (Vec3{20, 0, 0}));
      // Read as a cosine, 0.5 is an angle of 60 degrees and b.x becomes 21 * 0.5 = 10.5. That is
      // 10 away from the 0.5 of the matrix, well past the limit of 5.
      EXPECT_GT(std::abs(read[0].cell.b.x - 0.5), 5.0);
    }
    // The second frame stores six zeros, which must give no cell under either convention, so the
    // header's version must not turn them into a periodic box of no size.
    EXPECT_EQ(read[1].cell, Cell{});
  }
}

TEST(XtcReader, ReadsFramesOfFewerThanTenAtomsStoredAsTheyAreInAngstrom) {
  TempDir dir;
  // The float literals are widened to double here and narrowed back without change when written,
  // so the numbers in the file are exactly those in this list.
  const std::vector<Vec3> nm{{0.15f, 0.25f, 0.5f}, {1.0f, 2.0f, 3.0f}};
  const std::array<float, 9> box{2.0f, 0, 0, 0.5f, 2.5f, 0, 0, 0, 3.0f};
  const std::string path = dir.write("small.xtc", xtcPlainFrame(nm, box, 0) + xtcPlainFrame(nm, {}, 1));
  const auto read = readAll(*open(path, topology(dir, 2)));
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    // The expected value widens the float first and multiplies by 10 in double, because the
    // comparison is exact. Multiplying in float would round differently and could miss by the last
    // digit.
    const Vec3 expected{double(float(nm[k].x)) * 10, double(float(nm[k].y)) * 10, double(float(nm[k].z)) * 10};
    EXPECT_EQ(read[0].atoms[k].position, expected);
  }
  EXPECT_EQ(read[0].cell.a, (Vec3{20, 0, 0}));
  EXPECT_EQ(read[0].cell.b, (Vec3{5, 25, 0}));
  EXPECT_EQ(read[0].cell.c, (Vec3{0, 0, 30}));
  EXPECT_EQ(read[1].cell, Cell{}) << "an all-zero box is no cell";
}

TEST(TrrReader, ReadsSingleAndDoublePrecisionAndPassesOverFramesWithoutPositions) {
  TempDir dir;
  const std::vector<Vec3> nm{{0.1, 0.2, 0.3}, {1.25, -0.5, 2.0}};
  const std::array<double, 9> box{2.0, 0, 0, 0, 2.5, 0, 0.25, 0, 3.0};
  for (int real : {4, 8}) {
    SCOPED_TRACE(real);
    // The middle frame holds velocities and no positions, so three frames in the file give two
    // read frames. The last one has no box at all, and read[1] is therefore the third frame of the
    // file.
    const std::string path = dir.write("run.trr", trrFrame(nm, &box, real) + trrFrame(nm, &box, real, true) +
                                                      trrFrame(nm, nullptr, real));
    const auto read = readAll(*open(path, topology(dir, 2)));
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      // In single precision 0.3 nm is off by about 1e-8, which is 1e-7 in Å after the factor of
      // 10, so 1e-6 is enough. Doubles need room only for the rounding of the multiplication.
      expectVec(read[0].atoms[k].position, nm[k] * 10.0, real == 4 ? 1e-6 : 1e-14, "position");
    }
    expectVec(read[0].cell.c, {2.5, 0, 30}, real == 4 ? 1e-6 : 1e-12, "c");
    EXPECT_EQ(read[1].cell, Cell{});
  }
}

// Frames of velocities only count in the frame numbers as MDAnalysis counts them: the frames
// with positions keep their numbers in the file, and a selection picks by those, whether the
// frames are read one after the other or jumped to.
TEST(TrrReader, NumbersFramesAsTheyStandInTheFile) {
  TempDir dir;
  const std::array<double, 9> box{2.0, 0, 0, 0, 2.5, 0, 0, 0, 3.0};
  std::string bytes;
  for (int k = 0; k < 7; ++k) {
    const bool positions = k == 3 || k == 5;
    // The x coordinate is 0.1 * k nm, which reads back as k Å, so each frame with positions
    // carries its own number in the file. Frames 0, 1, 2, 4 and 6 hold velocities instead.
    bytes += trrFrame({{0.1 * k, 0, 0}}, &box, 4, !positions);
  }
  const std::string path = dir.write("run.trr", bytes);
  const std::string top = topology(dir, 1);
  // Each range is first, stop and step, with stop left out. The last one picks 1, 3, 5 and so on:
  // frame 1 has no positions and drops out, which leaves 3 and 5. If only frames with positions
  // were counted, they would be 0 and 1, and {3, 4, 1} would find nothing.
  const struct {
    FrameRange range;
    std::vector<std::size_t> expected;
  } cases[] = {
      {{}, {3, 5}},
      {{3, 4, 1}, {3}},
      {{5, 6, 1}, {5}},
      {{0, 3, 1}, {}},
      {{4, SIZE_MAX, 1}, {5}},
      {{1, SIZE_MAX, 2}, {3, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.first) + ":" + std::to_string(c.range.stop));
    for (const bool jumping : {false, true}) {
      const auto frames = open(path, top);
      std::vector<FramePosition> positions;
      if (jumping) {
        // The index is built from a second opening of the file, because indexing reads through its
        // source, and the selection needs `frames` still at its start.
        const auto indexing = open(path, top);
        FrameIndex index = indexFrames(*indexing);
        EXPECT_EQ(index.count, 7u);
        positions = std::move(index.positions);
      }
      SelectedFrames selected = positions.empty() ? SelectedFrames(*frames, c.range)
                                                  : SelectedFrames(*frames, c.range, std::move(positions));
      std::vector<std::size_t> numbers;
      Structure frame;
      for (std::size_t number = 0; selected.next(frame, number);) {
        numbers.push_back(number);
        // The frame must be the one its number names: a right list of numbers with the wrong
        // frames behind it would pass the check on `numbers` alone. The tolerance covers 0.1 * k
        // stored as a float.
        EXPECT_NEAR(frame.atoms.at(0).position.x, double(number), 1e-5);
      }
      EXPECT_EQ(numbers, c.expected);
    }
  }
  // Counting takes in the five frames without positions, so it agrees with index.count and not
  // with the two frames that can be read.
  EXPECT_EQ(countFrames(*open(path, top)), 7u);
}

TEST(BinaryTrajectories, FramesPassedOverInALargeFileAreTheOnesTheyWouldBe) {
  // Larger than the reader's buffer, so that frames are passed over beyond the bytes read.
  TempDir dir;
  // A frame holds 12000 * 3 * 4 = 144000 bytes of coordinates, so each file of twelve frames comes
  // to about 1.7 MB.
  constexpr std::size_t atoms = 12000, frames = 12;
  const std::string top = topology(dir, atoms);
  DcdLayout dcd{true, false, true, false, 0, {}, {}};
  std::string trr;
  const std::array<double, 9> box{2, 0, 0, 0, 2, 0, 0, 0, 2};
  for (std::size_t f = 0; f < frames; ++f) {
    std::vector<Vec3> positions(atoms, Vec3{double(f), 0.5, -0.25});
    // The marked value sits in the last atom, at the end of the x coordinates, so a position that
    // has slipped by even one atom gives another number.
    positions.back().x = 100.0 + double(f);
    dcd.frames.push_back(positions);
    dcd.unitCells.push_back({20, 0, 21, 0, 0, 22});
    trr += trrFrame(positions, &box, 4);
  }
  for (const auto& [name, bytes, scale] : {std::tuple{"large.dcd", dcdFile(dcd), 1.0}, std::tuple{"large.trr", trr, 10.0}}) {
    SCOPED_TRACE(name);
    const auto read = open(dir.write(name, bytes), top);
    Structure frame;
    std::vector<double> firsts;
    for (std::size_t f = 0; f < frames; ++f) {
      // Frames 0, 4 and 8 are read and the three after each are skipped. Every next() after the
      // first thus starts where a skip ended, and the values must be 100, 104 and 108.
      if (f % 4 == 0) {
        ASSERT_TRUE(read->next(frame));
        firsts.push_back(frame.atoms.back().position.x / scale);
      } else {
        ASSERT_TRUE(read->skip());
      }
    }
    // Frame 11 was skipped just before, so the file is used up. skip() must report the end by
    // returning false and must not step past it as if another frame were there.
    EXPECT_FALSE(read->skip());
    EXPECT_EQ(firsts, (std::vector<double>{100, 104, 108}));
  }
}

// Checks how a binary trajectory is recognised, and then the full text of each refusal that a
// missing or unsuitable topology leads to. The messages are compared whole, so a change of wording
// in the library has to be made here too.
TEST(BinaryTrajectories, AreToldByTheirFirstBytesOrTheirNameAndNeedATopology) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  const std::string dcd = dcdFile({false, false, false, false, 0, {threeAtoms}, {}});
  // By content, whatever the name; by name when compressed, its content decompressed.
  EXPECT_EQ(open(dir.write("run.bin", dcd), top)->format(), "dcd");
  EXPECT_EQ(open(dir.write("run.dcd.gz", compress("gzip", dcd)), top)->format(), "dcd");
  // The content wins over a format the caller names: a DCD file asked for as extxyz is still
  // opened as DCD.
  EXPECT_EQ(open(dir.write("run.bin", dcd), top, "extxyz")->format(), "dcd");
  EXPECT_EQ(readAll(*open(dir.write("run.dcd.gz", compress("gzip", dcd)), top)).size(), 1u);

  const std::string path = dir.write("run.dcd", dcd);
  EXPECT_EQ(errorOf([&] { open(path, ""); }),
            "Could not read '" + path +
                "'. It is a DCD trajectory, which holds positions but no elements: give a file of the same atoms "
                "that names them (a .gro, PDB, extended XYZ or PDBx file) with --topology (topology= in Python).");
  // One atom more than the trajectory holds. Without this check the first three elements would be
  // taken and the mistake would go unseen.
  const std::string other = topology(dir, 4);
  EXPECT_EQ(errorOf([&] { readAll(*open(path, other)); }),
            "The topology '" + other + "' holds 4 atoms, but frame 0 of '" + path +
                "' holds 3 atoms; give the topology of the trajectory's atoms.");
  // The reverse case: a file that names its own elements must refuse a topology, since two sources
  // of elements could contradict each other.
  const std::string text = dir.write("run.extxyz", "1\n\nC 0 0 0\n");
  EXPECT_EQ(errorOf([&] { open(text, top); }),
            "Could not read '" + text + "'. The topology '" + top +
                "' gives the elements of a binary trajectory (DCD, XTC, TRR, NetCDF), a GROMACS .gro file or a LAMMPS "
                "text dump, but this file is none of them and names its own elements; leave the topology out.");
  // The trajectory is given as its own topology. It opens as a valid DCD file, so the refusal has
  // to come from its lack of elements and not from a failure to read it.
  EXPECT_EQ(errorOf([&] { open(path, path); }),
            "Could not read '" + path + "'. Its topology '" + path +
                "' is a DCD trajectory, which names no elements either: give a file that names them (a .gro, PDB, "
                "extended XYZ or PDBx file).");
  EXPECT_EQ(errorOf([&] { open(path, dir.file("missing.gro")); }),
            "Could not open '" + dir.file("missing.gro") + "': No such file or directory.");
}

// A DCD frame has no atom ids, so its atoms are matched to the topology by place. The topology's
// atoms must therefore be sorted by id first, and that works only if the ids are 1 to N, each
// once.
TEST(BinaryTrajectories, TakeTheElementsOfALammpsTopologyInTheOrderOfItsAtomIds) {
  TempDir dir;
  const std::string dcd = dir.write("run.dcd", dcdFile({false, false, false, false, 0, {threeAtoms}, {}}));
  // write_data lists the atoms in an order of its own; dump dcd writes them by id.
  const auto data = [&](const std::string& atoms) {
    return dir.write("top.data", "LAMMPS data\n\n3 atoms\n3 atom types\n0 10 xlo xhi\n0 10 ylo yhi\n0 10 zlo zhi\n\n"
                                 "Masses\n\n1 12.011\n2 15.999\n3 1.008\n\nAtoms # atomic\n\n" + atoms);
  };
  // The ids stand in the order 3, 1, 2 with types equal to ids. Taken as listed, the elements
  // would be H, C, O; sorted by id they are C, O, H, as the checks below expect.
  const std::string scrambled = data("3 3 0 0 0\n1 1 0 0 0\n2 2 0 0 0\n");
  const auto read = readAll(*open(dcd, scrambled));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].atoms[0].atomicNumber, 6);
  EXPECT_EQ(read[0].atoms[1].atomicNumber, 8);
  EXPECT_EQ(read[0].atoms[2].atomicNumber, 1);
  // Only the elements are sorted. The positions stay in the order of the trajectory, so atom 2
  // keeps the third position.
  EXPECT_EQ(read[0].atoms[2].position, threeAtoms[2]);

  // The same rule for a dump as the topology: its rows have the ids 2, 3, 1 and name their
  // elements in a column, so no masses are needed.
  const std::string dump = dir.write("top.lammpstrj",
                                     "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\n"
                                     "ITEM: ATOMS id element x y z\n2 O 0 0 0\n3 H 0 0 0\n1 C 0 0 0\n");
  const auto fromDump = readAll(*open(dcd, dump));
  ASSERT_EQ(fromDump.size(), 1u);
  EXPECT_EQ(fromDump[0].atoms[0].atomicNumber, 6);
  EXPECT_EQ(fromDump[0].atoms[1].atomicNumber, 8);

  // Three atoms with the ids 1, 2 and 5: sorting alone would still give an order, but the gap
  // means that atoms are absent and the places no longer match.
  const std::string gap = data("1 1 0 0 0\n2 2 0 0 0\n5 3 0 0 0\n");
  EXPECT_EQ(errorOf([&] { open(dcd, gap); }),
            "Could not read '" + gap +
                "'. It gives an atom the id 5, which is not between 1 and its number of atoms, 3. The trajectory's "
                "atoms stand in the order of the topology's atom ids, so the ids must be 1 to 3, each once.");
  // The id 0 tests the lower end of the range, as the 5 above tests the upper end.
  const std::string gapDump = dir.write("gap.lammpstrj",
                                        "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\n"
                                        "ITEM: ATOMS id element x y z\n2 O 0 0 0\n3 H 0 0 0\n0 C 0 0 0\n");
  EXPECT_NE(errorOf([&] { open(dcd, gapDump); }).find("It gives an atom the id 0, which is not between 1"),
            std::string::npos);
}

TEST(TextTrajectories, TakeTheElementsOfATopologyWhereTheirAtomsNameNone) {
  TempDir dir;
  // VMD writes atom names that name no element.
  const std::string gro = dir.write("vmd.gro", "vmd\n3\n    1GRA      1    1   0.000   0.000   0.000\n"
                                               "    1GRA      2    2   0.142   0.000   0.000\n"
                                               "    1GRA      3    3   0.284   0.000   0.000\n   1.0 1.0 1.0\n");
  // The atom names in the .gro file are just 1, 2 and 3, so the elements come from the topology by
  // place, while the positions stay those of the file: 0.284 nm becomes 2.84 Å.
  const auto fromGro = readAll(*open(gro, topology(dir, 3)));
  ASSERT_EQ(fromGro.size(), 1u);
  EXPECT_EQ(fromGro[0].atoms[0].atomicNumber, 6);
  EXPECT_EQ(fromGro[0].atoms[1].atomicNumber, 8);
  EXPECT_EQ(fromGro[0].atoms[2].atomicNumber, 1);
  EXPECT_EQ(fromGro[0].atoms[2].position, (Vec3{2.84, 0, 0}));

  // A dump of types only takes the elements of the data file's types, from its masses.
  const std::string data = dir.write("run.data", "LAMMPS data\n\n2 atoms\n3 atom types\n0 10 xlo xhi\n0 10 ylo yhi\n"
                                                 "0 10 zlo zhi\n\nMasses\n\n1 12.011\n2 15.999\n3 1.008\n\n"
                                                 "Atoms # atomic\n\n2 2 0 0 0\n1 1 1 0 0\n");
  const std::string dump = dir.write("run.lammpstrj",
                                     "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n"
                                     "0 10\nITEM: ATOMS id type x y z\n1 1 0 0 0\n2 2 1.2 0 0\n");
  // Here the match goes by atom type and not by place. The mass 12.011 makes type 1 carbon and
  // 15.999 makes type 2 oxygen. The data file lists its atom of type 2 first, which must not
  // matter.
  const auto fromDump = readAll(*open(dump, data));
  ASSERT_EQ(fromDump.size(), 1u);
  EXPECT_EQ(fromDump[0].atoms[0].atomicNumber, 6);
  EXPECT_EQ(fromDump[0].atoms[1].atomicNumber, 8);
  // The .gro file served as the trajectory above; as the topology of a dump it is refused, because
  // it has no table that leads from types to elements.
  EXPECT_EQ(errorOf([&] { open(dump, gro); }),
            "Could not read '" + dump + "'. Its topology '" + gro +
                "' is no LAMMPS data file: the topology of a LAMMPS dump gives the elements of its atom types through "
                "a data file's Masses (or --elements).");
  // Type 3 has no atom in the data file, so no element.
  const std::string third = dir.write("third.lammpstrj",
                                      "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n"
                                      "0 10\nITEM: ATOMS id type x y z\n1 1 0 0 0\n2 3 1.2 0 0\n");
  EXPECT_NE(errorOf([&] { readAll(*open(third, data)); }).find("atom type 3 has no element in the type map"),
            std::string::npos);
}

/// Reads every frame, counting those read before the error; returns the error.
std::string failure(const std::string& path, const std::string& top, std::size_t& framesRead) {
  // The count is written through the reference as frames arrive, so it is still right after an
  // error has ended the loop. Opening happens inside errorOf too, so a file refused at once gives
  // its message and a count of 0.
  framesRead = 0;
  return errorOf([&] {
    auto frames = open(path, top);
    Structure frame;
    while (frames->next(frame)) ++framesRead;
  });
}

/// The same, the frames cut by the reader first and each built afterwards, from its cut alone.
std::string failureOfCuts(const std::string& path, const std::string& top, std::size_t& framesRead) {
  // Cutting and building are kept apart here: all cuts are taken before the first is built, so a
  // cut that still leaned on the reader's current frame would give wrong data or a wrong error.
  framesRead = 0;
  return errorOf([&] {
    auto frames = open(path, top);
    std::vector<std::unique_ptr<FrameCut>> cuts;
    std::exception_ptr cutting;
    try {
      while (std::unique_ptr<FrameCut> cut = frames->cut()) cuts.push_back(std::move(cut));
    } catch (...) {
      // Keeps the error alive past the catch block, so that the frames cut before it can be built
      // first.
      cutting = std::current_exception();
    }
    Structure frame;
    for (const auto& cut : cuts) {
      // A fault found while building an earlier frame leaves the loop before the stored error is
      // thrown again. The error reported is then that of the first bad frame, as when frames are
      // read one by one.
      cut->build(frame);
      ++framesRead;
    }
    // With a file cut short in frame 1, frame 0 is built and counted first, and only then does the
    // error come out. That gives the same count of 1 as failure().
    if (cutting) std::rethrow_exception(cutting);
  });
}

/// The frames of `bytes` as a pipe gives them (no size known), decompressed when `compressed`.
std::unique_ptr<FrameSource> piped(const std::string& bytes, const std::string& format, bool compressed) {
  // The bytes go straight into the head of the opened file, and no size is set. The path is only a
  // name for the messages, and no topology takes part, so the reader's own checks are the first to
  // speak.
  detail::OpenedFile file;
  file.path = "piped." + format;
  file.head = compressed ? compress("gzip", bytes) : bytes;
  if (compressed) file.decompress();
  return detail::binaryFrames(std::make_unique<detail::BinaryInput>(std::move(file)), format);
}

// Through a pipe or a compressed stream the size of the input is unknown: a frame is made as its
// coordinates arrive, whatever atoms the header declares, and a count whose frame could not fit
// the memory of the process is refused with the count before anything is made for it.
TEST(BinaryTrajectories, DeclaredCountsTakeNoMemoryTheInputDoesNotBack) {
  DcdLayout layout{false, false, true, false, 0, {threeAtoms}, {{20, 0, 21, 0, 0, 22}}};
  const std::string good = dcdFile(layout);
  const auto withAtoms = [&](std::uint32_t atoms) {
    std::string bytes = good;
    // Bytes 188 to 191 hold the atom count in little-endian order: the header and title records
    // take 92 bytes each, and the count record's leading marker takes the 4 from 184.
    for (int k = 0; k < 4; ++k) bytes[188 + k] = static_cast<char>((atoms >> (8 * k)) & 0xff);
    return bytes;
  };
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "gzip" : "pipe");
    // The header claims 3000000 atoms while the x record still holds the 12 bytes of three. The
    // fault can only be found at that record, at byte 252, after the cell block of 56 bytes that
    // starts at 196.
    const auto frames = piped(withAtoms(3000000), "dcd", compressed);
    Structure frame;
    EXPECT_EQ(errorOf([&] { frames->next(frame); }),
              "Frame 0 of 'piped.dcd' (byte 252): the record of the x coordinates holds 12 bytes, not the "
              "12000000 of 3000000 atoms.");
    // The limit is 1048576 atoms, about a third of the number declared, so the check fails if the
    // frame is made at its full size before any coordinates have come in.
    EXPECT_LE(frame.atoms.capacity(), std::size_t{1} << 20);
  }
  // 2147483647 atoms in 512 GiB is 256 bytes an atom. The text stops before the memory of the
  // machine, which differs from one to the next, and so the tests look for it inside the message.
  const std::string beyond =
      "2147483647 atoms, which would take 512 GiB to hold and analyse, more than the ";
  const std::string dcdMessage = errorOf([&] {
    Structure frame;
    piped(withAtoms(0x7fffffff), "dcd", true)->next(frame);
  });
  EXPECT_NE(dcdMessage.find("(byte 184): the header declares " + beyond), std::string::npos) << dcdMessage;
  Bytes xtc = xtcPackedHead(0x7fffffff, 1000.0f, 9, 4);
  const std::string xtcMessage = errorOf([&] {
    Structure frame;
    piped(xtc.data, "xtc", false)->next(frame);
  });
  EXPECT_NE(xtcMessage.find("(byte 4): the frame declares " + beyond), std::string::npos) << xtcMessage;
}

// The count a frame declares meets the topology's before its coordinates are decoded: here they
// are no packed coordinates at all.
TEST(BinaryTrajectories, CheckADeclaredCountAgainstTheTopologyBeforeReadingCoordinates) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  // Twenty atoms with only 4 bytes of packed data. If the reader decoded before it compared the
  // counts, the error would be about packed coordinates that end early and not about the topology.
  Bytes xtc = xtcPackedHead(20, 1000.0f, 9, 4);
  xtc.u32(0);
  const std::string path = dir.write("run.xtc", xtc.data);
  std::size_t framesRead = 0;
  EXPECT_EQ(failure(path, top, framesRead), "The topology '" + top + "' holds 3 atoms, but frame 0 of '" + path +
                                                "' holds 20 atoms; give the topology of the trajectory's atoms.");
}

TEST(BinaryTrajectories, RefuseHostileFilesWithOneClearLine) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  const auto dcd = [](auto edit) {
    DcdLayout layout{false, false, true, false, 0, {threeAtoms, threeAtoms},
                     {{20, 0, 21, 0, 0, 22}, {20, 0, 21, 0, 0, 22}}};
    edit(layout);
    return dcdFile(layout);
  };
  // Offsets used below: the header and title take 92 bytes each and the count record 12, so frame
  // 0 starts at 196. A frame is a cell block of 56 bytes and three records of 20, together 116, so
  // frame 1 starts at 312, its z record at 312 + 56 + 40 = 408, and the file ends at 428.
  const std::string good = dcd([](DcdLayout&) {});
  std::string wrongRecord = good;
  wrongRecord[408] = 8;  // the last frame's z record is said to hold 8 bytes
  std::string oddCell = good;
  oddCell[196] = 40;  // the first frame's unit cell block said to hold 40 bytes
  std::string countBeyond = good;
  // This is the highest byte of the little-endian count, so 3 becomes 0x7f000003 = 2130706435. The
  // message counts 12 bytes an atom and 24 bytes for the six record markers.
  countBeyond[191] = 0x7f;  // the number of atoms: far more than the file holds
  const std::array<float, 9> box{2, 0, 0, 0, 2, 0, 0, 0, 2};
  // Declares 400 packed bytes and holds none: the file ends at byte 92, just after the length.
  Bytes packedShort = xtcPackedHead(100, 1000.0f, 9, 400);
  Bytes precisionZero = xtcPackedHead(10, 0.0f, 9, 4);
  precisionZero.u32(0);
  // The precision is the factor from nm to whole numbers. At 1e30 a distance of 0.04 nm would be
  // 4e28, far beyond a 32-bit integer.
  Bytes precisionHuge = xtcPackedHead(10, 1e30f, 9, 4);
  precisionHuge.u32(0);
  Bytes badSmall = xtcPackedHead(10, 1000.0f, 90, 4);
  badSmall.u32(0);
  // The first atom (20 bits of zeros), then a run of one more atom at size 73, past the table.
  Bytes runBeyondTable = xtcPackedHead(10, 1000.0f, 73, 4);
  // Each axis runs from 0 to 100, and 101 cubed is 1030301, just under 2 to the 20th, so an atom
  // takes 20 bits. In 0x900 those are followed by a 1, which announces a run, and by 00100 = 4,
  // which stands for three coordinates, or one atom, with the size unchanged.
  runBeyondTable.u32(0x900);
  Bytes cutPacked = xtcPackedHead(10, 1000.0f, 9, 4);
  cutPacked.u32(0);  // 32 bits cannot hold ten atoms of 21 bits each
  const std::vector<Vec3> infinite{{std::numeric_limits<float>::infinity(), 0, 0}, {0, 0, 0}, {0, 0, 0}};
  const std::array<double, 9> trrBox{2, 0, 0, 0, 2, 0, 0, 0, 2};
  std::string trrBadSize = trrFrame({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, &trrBox, 4);
  // The ten block sizes start at byte 24 with 4 bytes each, and the positions are the eighth, at
  // 52 to 55. Byte 55 is the lowest of a big-endian number, so 36 becomes 35.
  trrBadSize[55] = 35;  // the size of the positions: no whole number of reals
  // A frame of doubles takes 236 bytes: 92 up to the box, 72 of box and 72 of positions. The
  // second frame is cut after 120, so its header is whole and its blocks, which start at 236 + 92
  // = 328, are not.
  const std::string trrCut = trrFrame(threeAtoms, &trrBox, 8) + trrFrame(threeAtoms, &trrBox, 8).substr(0, 120);
  // Finite in nm, beyond the largest double in Å.
  constexpr double huge = std::numeric_limits<double>::max() / 2;
  // The value is finite as stored and overflows only in the change from nm to Å, so a check made
  // before the multiplication by 10 would let it through. Atom 1 starts at 92 + 72 + 24 = 188.
  const std::string trrHugePosition = trrFrame({{0, 0, 0}, {0, huge, 0}, {0, 0, 0}}, &trrBox, 8);
  const std::array<double, 9> trrHugeBox{huge, 0, 0, 0, 2, 0, 0, 0, 2};
  const std::string trrHugeCell = trrFrame(threeAtoms, &trrHugeBox, 8);

  // `framesBefore` is the number of good frames that must still be delivered before the error. A
  // message that goes on with "' ends inside" closes the quoted path itself; the others follow
  // text that comes after the path.
  const struct {
    const char* name;
    std::string bytes;
    const char* extension;
    std::size_t framesBefore;
    std::string message;  ///< after "<path>"
  } cases[] = {
      {"a DCD cut inside its last frame", good.substr(0, good.size() - 10), "dcd", 1,
       "' ends inside frame 1 (byte 412): expected the z coordinates of 3 atoms."},
      {"a DCD record of the wrong size", wrongRecord, "dcd", 1,
       " (byte 408): the record of the z coordinates holds 8 bytes, not the 12 of 3 atoms."},
      {"a DCD unit cell block of the wrong size", oddCell, "dcd", 0,
       " (byte 196): the unit cell block holds 40 bytes, not the 48 of six numbers."},
      {"a DCD header of more atoms than the file holds", countBeyond, "dcd", 0,
       " (byte 184): the header says 2130706435 atoms, whose coordinates take 25568477244 bytes a frame, "
       "more than the 232 bytes left in the file."},
      {"a DCD of fixed atoms", dcd([](DcdLayout& s) { s.fixed = 1; }), "dcd", 0,
       " (byte 0): it holds 1 fixed atoms, whose positions are written only in the first frame; such files "
       "are not read (write the trajectory without fixed atoms)."},
      {"a DCD with a non-finite coordinate", dcd([](DcdLayout& s) { s.frames[1][1].y = std::nan(""); }),
       "dcd", 1, " (byte 396): atom 1 has a non-finite y coordinate."},
      {"a DCD with a non-finite cell", dcd([](DcdLayout& s) { s.unitCells[0][2] = INFINITY; }), "dcd", 0,
       " (byte 196): the unit cell holds a non-finite number."},
      {"a file that is no DCD", std::string("\x54\0\0\0CORE and more", 17), "dcd", 0,
       " (byte 0): expected a DCD file, which starts with a record of 84 bytes that begins with \"CORD\"."},
      {"an XTC cut inside its frame", xtcPlainFrame(threeAtoms, box).substr(0, 70), "xtc", 0,
       "' ends inside frame 0 (byte 56): expected the coordinates of 3 atoms."},
      {"an XTC of packed bytes beyond the file", packedShort.data, "xtc", 0,
       "' ends inside frame 0 (byte 92): expected the 400 bytes of packed coordinates."},
      {"an XTC of precision 0", precisionZero.data, "xtc", 0,
       " (byte 56): the precision is 0, not a positive number."},
      {"an XTC of a precision that puts every atom at the origin", precisionHuge.data, "xtc", 0,
       " (byte 56): the precision is 1e+30 per nm, too fine for its 32-bit integers to hold coordinates a bond "
       "(0.04 nm) apart."},
      {"an XTC of a run size outside the table", badSmall.data, "xtc", 0,
       " (byte 92): the size of the first run, 90, is not one of 9 to 73."},
      {"an XTC of a run at the size past the table", runBeyondTable.data, "xtc", 0,
       " (byte 92): a run of close atoms after atom 0 is packed at size 73, past the last of the table of sizes "
       "(72)."},
      {"an XTC whose packed bytes end early", cutPacked.data, "xtc", 0,
       " (byte 92): the packed coordinates end before atom 1."},
      {"an XTC of a non-finite coordinate", xtcPlainFrame(infinite, box), "xtc", 0,
       " (byte 0): atom 0 has a non-finite coordinate."},
      {"a TRR cut inside its last frame", trrCut, "trr", 1,
       "' ends inside frame 1 (byte 328): expected the 144 bytes of the blocks of 3 atoms."},
      {"a TRR block of the wrong size", trrBadSize, "trr", 0,
       " (byte 24): the positions of 3 atoms are said to take 35 bytes, not 36 (9 numbers of 4 bytes)."},
      {"a TRR position beyond the largest double in Å", trrHugePosition, "trr", 0,
       " (byte 188): atom 1 has a non-finite position."},
      {"a TRR box beyond the largest double in Å", trrHugeCell, "trr", 0,
       " (byte 92): the box holds a non-finite number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(std::string("hostile.") + c.extension, c.bytes);
    std::size_t framesRead = 0;
    // An XTC frame's count meets the topology's first: a topology of as many atoms lets the
    // frame's own faults show.
    std::size_t xtcAtoms = 0;
    // Bytes 4 to 7 of an XTC frame hold its atom count with the highest byte first, so 0, 0, 0,
    // 100 gives 100. The number is worked out for the other formats as well, but used only for
    // XTC.
    for (std::size_t k = 4; k < 8 && k < c.bytes.size(); ++k) xtcAtoms = xtcAtoms << 8 | (unsigned char)c.bytes[k];
    const std::string frameTop = c.extension == std::string("xtc") ? topology(dir, xtcAtoms) : top;
    const std::string message = failure(path, frameTop, framesRead);
    EXPECT_EQ(framesRead, c.framesBefore);
    EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << message;
    // Only the end of the message is compared, since the path in front of it changes with the
    // temporary directory; the check above makes sure that the path is named.
    EXPECT_TRUE(message.ends_with(c.message)) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // Frames decoded where they are analysed are refused alike.
    EXPECT_EQ(failureOfCuts(path, frameTop, framesRead), message);
    // framesRead was set back to 0 by failureOfCuts, so this checks that building from cuts
    // delivers as many good frames as reading in order does.
    EXPECT_EQ(framesRead, c.framesBefore);
  }
}

}  // namespace
}  // namespace tarvelo::test
