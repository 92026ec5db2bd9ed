#include "compress.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"

#include "tarvelo/io/frame_overrides.hpp"
#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/io/selected_frames.hpp"
#include "tarvelo/io/trajectory_frames.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

constexpr const char* sheetLine = "C 0 0 0\n";

/// An extended XYZ text of `frames` frames of one carbon each; `crAt` ends that frame's comment
/// line with a lone carriage return, which only ASE reads.
std::string xyzFrames(int frames, int crAt = -1) {
  std::string text;
  // The default `crAt` of -1 equals no k, so all comment lines are then empty.
  for (int k = 0; k < frames; ++k) text += std::string("1\n") + (k == crAt ? "a\rb\n" : "\n") + sheetLine;
  return text;
}

std::string gzip(const std::string& text) { return compress("gzip", text); }

const std::string pdbx =
    "data_x\n_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n_cell.angle_alpha 90\n"
    "_cell.angle_beta 90\n_cell.angle_gamma 90\nloop_\n_atom_site.group_PDB\n_atom_site.id\n"
    "_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "ATOM 1 C 0 0 0\nATOM 2 C 1.4 0 0\n";

/// An ASE stand-in: records what it was asked and hands out `frames` one-atom frames from
/// frame `first` on.
struct RecordingAse {
  std::vector<std::string> calls;  ///< "FORMAT@FIRST"
  std::size_t frames = 5;
  // The opener keeps a pointer to this object, so the RecordingAse must live at least as long as
  // the opener may be called.
  AseFrameOpener opener() {
    return [this](const std::string&, const std::string& format, const ReadOptions&, std::size_t first) {
      calls.push_back(format + "@" + std::to_string(first));
      struct Frames final : FrameSource {
        // `end` is an index in the file and not a number of frames left: opened at 2 with 5
        // frames, the source gives 2, 3 and 4.
        std::size_t at, end;
        Frames(std::size_t first, std::size_t count) : at(first), end(count) {}
        bool next(Structure& frame) override {
          if (at >= end) return false;
          frame = {};
          frame.atoms.push_back({8, {double(at), 0, 0}});  // oxygen: told apart from the native frames
          ++at;
          return true;
        }
      };
      // Passes back the format it was asked for, or "guessed" for an empty one, so a test can tell
      // whether the caller had settled the format.
      return AseFrames{std::make_unique<Frames>(first, frames), format.empty() ? "guessed" : format};
    };
  }
};

/// The elements of every frame, in order: 6 for a native frame, 8 for ASE's.
std::vector<int> elementsRead(TrajectoryFrames& frames) {
  std::vector<int> elements;
  Structure frame;
  while (frames.next(frame)) elements.push_back(frame.atoms.empty() ? 0 : frame.atoms[0].atomicNumber);
  return elements;
}

const char* readerName(TrajectoryReader reader) {
  // There is no default, so a compiler can warn when a reader is added and not named here. The
  // return below serves values outside the enumeration.
  switch (reader) {
    case TrajectoryReader::Pdbx: return "pdbx";
    case TrajectoryReader::Native: return "native";
    case TrajectoryReader::Ase: return "ase";
  }
  return "";
}

TEST(OpenTrajectory, ChoosesTheReaderOnce) {
  TempDir dir;
  const struct {
    std::string name;
    std::string content;
    // Its third field, when true, sends a file the native reader would take to ASE. A PDBx file
    // stays with its own reader even then, as the model.txt case shows.
    TrajectoryRequest request;
    std::string reader;
    std::string format;
  } cases[] = {
      {"sheet.extxyz", xyzFrames(2), {}, "native", "extxyz"},
      {"sheet.xyz", xyzFrames(2), {"xyz", {}, false, {}}, "native", "xyz"},
      {"sheet.xyz", xyzFrames(2), {{}, {}, true, {}}, "ase", "extxyz"},  // told what it would guess
      {"sheet.xyz", xyzFrames(2), {"proteindatabank", {}, false, {}}, "ase", "proteindatabank"},
      {"model.cif", pdbx, {}, "pdbx", "pdbx"},
      {"model.txt", pdbx, {"extxyz", {}, true, {}}, "pdbx", "pdbx"},
      {"sheet.xyz.gz", gzip(xyzFrames(2)), {}, "native", "extxyz"},
      {"gz-without-extension", gzip(xyzFrames(2)), {"extxyz", {}, false, {}}, "native", "extxyz"},
      {"sheet.xyz.gz", gzip(xyzFrames(2)), {{}, {}, true, {}}, "ase", "extxyz"},
      {"model.cif.gz", gzip(pdbx), {}, "pdbx", "pdbx"},
      {"run.traj.gz", gzip("not read here"), {}, "ase", "guessed"},
      {"run.traj", "not read here", {}, "ase", "guessed"},
      {"model.lmp", "c\n\n1 atoms\n", {}, "native", "lammps-data"},
      {"data.sheet", "c\n\n1 atoms\n", {}, "native", "lammps-data"},
      {"run.lammpstrj", "ITEM: TIMESTEP\n", {}, "native", "lammps-dump-text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.request.format);
    // A new recorder for each case, so the number of calls starts from 0.
    RecordingAse ase;
    const auto frames = openTrajectory(dir.write(c.name, c.content), c.request, ase.opener());
    EXPECT_EQ(readerName(frames->reader()), c.reader);
    EXPECT_EQ(frames->format(), c.format);
    // ASE is opened once or not at all: a native choice must not try it on the way.
    EXPECT_EQ(ase.calls.size(), c.reader == "ase" ? 1u : 0u);
  }
}

// The PDBx reader keeps rows whose element it does not know, and says so once.
TEST(OpenTrajectory, SaysHowManyPdbxRowsHaveNoKnownElement) {
  TempDir dir;
  const std::string known = dir.write("known.cif", pdbx);
  EXPECT_EQ(openTrajectory(known, {}, nullptr)->note(), "");
  const std::string unknown = dir.write("unknown.cif", pdbx + "ATOM 3 ? 2.8 0 0\nATOM 4 X 4.2 0 0\n");
  const auto frames = openTrajectory(unknown, {}, nullptr);
  Structure frame;
  ASSERT_TRUE(frames->next(frame));
  EXPECT_EQ(frame.atoms.size(), 4u);
  EXPECT_EQ(frames->note(), "2 atom rows of '" + unknown +
                                "' name no element in _atom_site.type_symbol and are read as element 0 (X)");
}

// A line longer than any frame's (here 300 MiB of zeros in a sparse file, which takes no disk)
// is refused by the reader, never handed to ASE, which would hold it whole.
TEST(OpenTrajectory, RefusesALineLongerThanAnyFrameLineWithoutAse) {
  TempDir dir;
  const std::string path = dir.write("huge-line.xyz", xyzFrames(1));
  ASSERT_EQ(::truncate(path.c_str(), off_t{300} << 20), 0);
  RecordingAse ase;
  EXPECT_EQ(errorOf([&] {
              const auto frames = openTrajectory(path, {}, ase.opener());
              Structure frame;
              while (frames->next(frame)) {
              }
            }),
            "Could not read '" + path + "'. It has a line longer than 256 MiB after line 3, which no line of a "
                                        "trajectory frame is.");
  EXPECT_TRUE(ase.calls.empty());
}

TEST(OpenTrajectory, RefusesWhatItCannotReadWithOneMessage) {
  TempDir dir;
  const std::string traj = dir.write("run.traj", "x");
  // The null opener means there is no ASE to fall back on, and the native reader does not take
  // this format.
  EXPECT_NE(errorOf([&] { openTrajectory(traj, {}, nullptr); }).find("this build of tarvelo reads files only with"),
            std::string::npos);
  const std::string xyz = dir.write("sheet.xyz", xyzFrames(1));
  TrajectoryRequest mapped;
  mapped.options.typeElements = {6};
  // An opener is at hand here, so the refusal is due to the element map and not to a missing
  // reader.
  EXPECT_NE(errorOf([&] { openTrajectory(xyz, mapped, RecordingAse().opener()); })
                .find("The element map names the elements of LAMMPS atom types, but the file is read as 'extxyz'"),
            std::string::npos);
  EXPECT_NE(errorOf([&] { openTrajectory(dir.file("missing.xyz"), {}, RecordingAse().opener()); })
                .find("Could not open '" + dir.file("missing.xyz") + "'"),
            std::string::npos);
}

// What the native reader read stays read: ASE goes on from the frame where it stopped.
TEST(OpenTrajectory, AseReadsOnFromTheFrameTheNativeReaderGaveUpAt) {
  TempDir dir;
  // Gives up once on the very first frame and once after two good ones.
  for (const int at : {0, 2}) {
    SCOPED_TRACE(at);
    RecordingAse ase;
    const auto frames = openTrajectory(dir.write("cr.xyz", xyzFrames(5, at)), {}, ase.opener());
    std::vector<int> expected(5, 8);
    // For `at` = 2 this makes 6, 6, 8, 8, 8: two native frames, then ASE's from frame 2 on, none
    // read twice or left out.
    for (int k = 0; k < at; ++k) expected[std::size_t(k)] = 6;
    EXPECT_EQ(elementsRead(*frames), expected);
    EXPECT_EQ(ase.calls, std::vector<std::string>{"extxyz@" + std::to_string(at)});
    // reader() names the reader now in use, so it changes when ASE takes over.
    EXPECT_EQ(frames->reader(), TrajectoryReader::Ase);
  }
}

/// Writes `content` into a new FIFO on another thread while the test reads it; gives up after
/// 30 s without a reader, so that a failing test cannot hang the suite.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string content) {
    // Made before the thread starts and before the constructor returns, so both ends find the FIFO
    // at its path.
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Holds for the whole process from here on; a write without a reader then fails with an error,
    // which ends the loop below.
    std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must not end the test
    writer_ = std::thread([path, content = std::move(content)] {
      int fd = -1;
      for (int tries = 0; fd < 0 && tries < 3000; ++tries) {
        // Without O_NONBLOCK, opening a FIFO for writing would wait for a reader without limit.
        // With it the call fails at once until a reader is there, and 3000 tries of 10 ms make the
        // 30 s. The flag is cleared afterwards, so that a full pipe makes write wait.
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      // A write may take fewer bytes than it was given, so the loop goes on from what was
      // accepted.
      for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  // Waits for the thread, since destroying a std::thread that is still joinable ends the program.
  ~FifoWriter() { writer_.join(); }

 private:
  std::thread writer_;
};

TEST(OpenTrajectory, ReadsAPipeOnceWithoutLosingItsFirstBytes) {
  TempDir dir;
  const struct {
    std::string name;
    std::string content;
    std::string format;
    std::string reader;
    std::size_t frames;
  } cases[] = {
      {"named.extxyz", xyzFrames(3), "", "native", 3},
      {"unnamed", xyzFrames(3), "extxyz", "native", 3},
      {"unnamed-guessed", xyzFrames(3), "", "native", 3},
      {"model.cif", pdbx, "", "pdbx", 1},
      {"piped.xyz.gz", gzip(xyzFrames(3)), "", "native", 3},
      {"piped-model.gz", gzip(pdbx), "", "pdbx", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    // Declared before `frames` and so destroyed after it: the reader is gone by the time the
    // writer is joined.
    FifoWriter writer(path, c.content);
    RecordingAse ase;
    const auto frames = openTrajectory(path, {c.format, {}, false, {}}, ase.opener());
    EXPECT_EQ(readerName(frames->reader()), c.reader);
    // Counting to the last frame also shows that the bytes looked at to choose the reader were not
    // lost, as a pipe cannot be rewound.
    EXPECT_EQ(elementsRead(*frames).size(), c.frames);
    EXPECT_TRUE(ase.calls.empty());
  }
  // ASE would open it again after the guess has read its start.
  const std::string path = dir.file("run.traj");
  // This pipe has no format in its request and goes to ASE by its name, so the error asks for the
  // format.
  FifoWriter writer(path, "some bytes");
  EXPECT_NE(errorOf([&] { openTrajectory(path, {}, RecordingAse().opener()); }).find("give the format"),
            std::string::npos);
}

/// The first frame of `path` read with the periodicity and cell given.
Structure firstFrame(const std::string& path, const FrameOverrides& overrides,
                     std::optional<PeriodicityOverride>* said = nullptr) {
  TrajectoryRequest request;
  request.overrides = overrides;
  const auto frames = openTrajectory(path, request, nullptr);
  Structure frame;
  EXPECT_TRUE(frames->next(frame));
  if (said) *said = frames->periodicityOverride();
  return frame;
}

TEST(OpenTrajectory, GivesEveryFrameThePeriodicityAndCellGiven) {
  TempDir dir;
  const std::array<bool, 3> slab{true, true, false};
  // A file without flags: the periodicity given is taken without a word.
  const std::string gro = dir.write("box.gro", "t\n1\n    1GRA      C    1   0.000   0.000   0.000\n   2.0 2.0 2.0\n");
  std::optional<PeriodicityOverride> said;
  EXPECT_EQ(firstFrame(gro, {slab, std::nullopt}, &said).cell.pbc, slab);
  EXPECT_FALSE(said);
  // A file that gives flags: said where the periodicity given stands for them.
  const std::string periodic =
      dir.write("periodic.extxyz", "1\nLattice=\"10 0 0 0 10 0 0 0 10\" pbc=\"T T T\"\nC 0 0 0\n");
  EXPECT_EQ(firstFrame(periodic, {slab, std::nullopt}, &said).cell.pbc, slab);
  ASSERT_TRUE(said);
  EXPECT_EQ(said->frame, 0u);
  EXPECT_EQ(said->file, (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(periodicityOverrideWarning(*said, periodic, "--pbc"),
            "the periodicity T,T,F of --pbc stands for the flags T,T,T that '" + periodic + "' gives, from frame 0 on");
  firstFrame(periodic, {std::array<bool, 3>{true, true, true}, std::nullopt}, &said);
  EXPECT_FALSE(said);

  // A cell for a file without one (a CP2K .xyz), periodic unless said otherwise.
  const std::string bare = dir.write("run.xyz", "1\ncp2k\nC 0 0 0\n");
  const Structure boxed = firstFrame(bare, {std::nullopt, parseCellParameters("20,21,22")});
  EXPECT_EQ(boxed.cell, (Cell{{20, 0, 0}, {0, 21, 0}, {0, 0, 22}, {true, true, true}}));
  const Structure tilted = firstFrame(bare, {slab, parseCellParameters("10, 10, 30, 90, 90, 120")});
  EXPECT_NEAR(tilted.cell.b.x, -5.0, 1e-12);
  EXPECT_EQ(tilted.cell.pbc, slab);
  EXPECT_EQ(errorOf([&] { firstFrame(periodic, {std::nullopt, parseCellParameters("20,20,20")}); }),
            "Frame 0 of '" + periodic +
                "' has a cell of its own, which the cell given (--cell, cell= in Python) would replace; leave the "
                "cell out, or give it for files without a cell.");
}

TEST(FrameOverrides, ParsesFlagsAndCellsAndRefusesOthersWithASentence) {
  EXPECT_EQ(parsePeriodicity("T,T,F"), (std::array<bool, 3>{true, true, false}));
  EXPECT_EQ(parsePeriodicity("true, False,1"), (std::array<bool, 3>{true, false, true}));
  const struct {
    const char* text;
    const char* message;
  } flags[] = {{"T,T", "'T,T' is not three flags such as T,T,F."}, {"T,T,x", "'x' is not a flag (T or F)."}};
  for (const auto& c : flags) {
    try {
      parsePeriodicity(c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  const struct {
    const char* text;
    const char* message;
  } cells[] = {
      {"10,10", "A cell is three lengths, or three lengths and three angles, not 2 numbers."},
      {"10,0,10", "The cell's lengths must be positive and finite."},
      {"10,10,inf", "The cell's lengths must be positive and finite."},
      {"10,10,10,90,90,180", "The cell's angles must lie between 0 and 180 degrees."},
      {"10,10,10,10,10,150", "The cell's angles describe no cell."},
      {"10,ten,10", "'ten' is not a number."},
  };
  for (const auto& c : cells) {
    try {
      parseCellParameters(c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(FrameSelection, BoundsAtTheEndsOfTheIntegersDoNotOverflow) {
  const struct {
    const char* text;
    std::size_t frames;
    std::size_t first;
    // SIZE_MAX stands for no upper bound, and a stop equal to `first` makes the range empty.
    std::size_t stop;
  } cases[] = {
      {"9223372036854775807", 10, 9223372036854775807u, 9223372036854775807u},
      {"-9223372036854775808:", 10, 0, SIZE_MAX},
      {":-9223372036854775808", 10, 0, 0},
      {"-9223372036854775807", 10, 0, 0},
      {"-3:", 10, 7, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Negative bounds count from the end and are held at 0: -3 of 10 frames gives 7, while the
    // lowest 64-bit integer gives 0. That integer has no positive counterpart in 64 bits, so
    // negating it would overflow.
    const FrameRange range = resolveFrameSelection(parseFrameSelection(c.text), c.frames);
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.stop, c.stop);
  }
}

}  // namespace
}  // namespace tarvelo::test

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

/// A frame as text, to the last bit of every number, with what its reader said of it.
std::string frameText(const Structure& frame, const FrameTime& time, const std::optional<CellOrigin>& origin,
                      const std::vector<std::int64_t>& ids) {
  std::string text;
  char number[64];
  const auto add = [&](double v) {
    std::snprintf(number, sizeof number, "%.17g ", v);
    text += number;
  };
  for (const Atom& atom : frame.atoms) {
    text += std::to_string(atom.atomicNumber) + " ";
    add(atom.position.x), add(atom.position.y), add(atom.position.z);
  }
  for (const Vec3& v : {frame.cell.a, frame.cell.b, frame.cell.c}) add(v.x), add(v.y), add(v.z);
  for (const bool p : frame.cell.pbc) text += p ? "T" : "F";
  text += " step " + (time.timestep ? std::to_string(*time.timestep) : std::string("-"));
  if (time.time) add(*time.time);
  if (origin) add(origin->corner.x), add(origin->corner.y), add(origin->corner.z), text += origin->positionsFromZero ? "0" : "c";
  for (const std::int64_t id : ids) text += " #" + std::to_string(id);
  return text;
}

/// Every frame in order, then "error: " and the message of the first failure, or "end".
std::string readInOrder(const std::string& path) {
  const auto frames = openTrajectory(path, {}, nullptr);
  std::string out;
  try {
    Structure frame;
    while (frames->next(frame))
      out += frameText(frame, frames->lastFrameTime(), frames->lastCellOrigin(), frames->atomIds()) + "\n";
  } catch (const std::exception& error) {
    return out + "error: " + error.what();
  }
  return out + "end";
}

/// The same from the reader's cuts, built last one first: each frame is built from its own bytes.
std::string readFromCuts(const std::string& path) {
  const auto frames = openTrajectory(path, {}, nullptr);
  std::vector<std::unique_ptr<FrameCut>> cuts;
  std::string cutError;
  try {
    while (std::unique_ptr<FrameCut> cut = frames->cut()) cuts.push_back(std::move(cut));
  } catch (const std::exception& error) {
    cutError = error.what();
  }
  std::vector<std::string> built(cuts.size());
  std::vector<std::exception_ptr> unsupported(cuts.size());
  for (std::size_t k = cuts.size(); k-- > 0;) {
    Structure frame;
    try {
      cuts[k]->build(frame);
      built[k] = frameText(frame, cuts[k]->time(), cuts[k]->cellOrigin(), cuts[k]->atomIds()) + "\n";
    } catch (const UnsupportedFeature&) {
      unsupported[k] = std::current_exception();
    } catch (const std::exception& error) {
      built[k] = std::string("error: ") + error.what();
    }
  }
  std::string out;
  for (std::size_t k = 0; k < built.size(); ++k) {
    if (unsupported[k]) {
      // Where a session hands the file over, as next() does: here, without ASE, that fails.
      try {
        try {
          std::rethrow_exception(unsupported[k]);
        } catch (const UnsupportedFeature& feature) {
          frames->handOverAt(k, feature);
        }
      } catch (const std::exception& error) {
        return out + "error: " + error.what();
      }
    }
    out += built[k];
    if (built[k].starts_with("error: ")) return out;
  }
  return out + (cutError.empty() ? "end" : "error: " + cutError);
}

// Frames cut by one thread and built by others come out as the reader reads them, and the first
// fault in file order is refused with the reader's own message, naming the same line, whether
// the cutting or the building meets it.
TEST(FrameCuts, BuildAsTheReaderReadsWithTheSameMessages) {
  const std::string atoms = "C 0 0 0\nO 1.2 0.5 -0.25\n";
  const std::string comment = "Lattice=\"5 0 0 0 6 0 0 0 7\" Properties=species:S:1:pos:R:3 pbc=\"T T F\" time=1.5\n";
  const std::string good = "2\n" + comment + atoms;
  const auto dumpFrame = [](int step, const std::string& rows) {
    return "ITEM: TIMESTEP\n" + std::to_string(step) + "\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n" +
           "0 10\n-1 11\n0 12\nITEM: ATOMS id type x y z\n" + rows;
  };
  const std::string rows = "3 1 0.5 0 0\n1 2 1.4 0.1 0\n2 1 3 3 3\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"good.extxyz", good + good + "\n"},
      {"bad-number.extxyz", good + "2\n" + comment + "C 0 0 0\nO 1.2 x 0\n" + good},
      {"bad-count.extxyz", good + good + "two\n" + comment + atoms},
      {"count-too-large.extxyz", good + "900\n" + comment + atoms},
      {"cut-in-atoms.extxyz", good + "3\n" + comment + atoms},
      {"cut-bad-line.extxyz", good + "3\n" + comment + "C 0 0\n"},
      {"no-comment.extxyz", good + "2\n"},
      {"vec-line.extxyz", good + "2\n" + comment + "C 0 0 0\nO 1.2 x 0\nVEC1 1 0 0\n" + good},
      {"vec-after-good.extxyz", good + good + "VEC1 1 0 0\n"},
      {"lone-cr.extxyz", good + "2\n" + comment + "C 0 0 0\rx\nO 1 1 1\n" + good},
      {"lone-cr-after.extxyz", good + "2\n" + comment + atoms + "2\r\n" + comment + atoms},
      {"bad-property.extxyz", good + "2\nProperties=species:S:1:pos:R:2\n" + atoms},
      {"few-fields.extxyz", good + "2\n" + comment + "C 0 0\nO 1 1 1\n"},
      {"good.xyz", "2\nplain\n" + atoms + "2\nplain\n" + atoms},
      {"bad-element.xyz", "2\nplain\n" + atoms + "2\nplain\nQq 0 0 0\nO 1 1 1\n"},
      {"cut.xyz", "2\nplain\n" + atoms + "2\nplain\nC 0 0 0\n"},
      {"good.lammpstrj", dumpFrame(0, rows) + "\n\nITEM: TIME\n0.25\n" + dumpFrame(10, rows)},
      {"bad-id.lammpstrj", dumpFrame(0, rows) + dumpFrame(10, "3 1 0.5 0 0\nx 2 1.4 0.1 0\n2 1 3 3 3\n")},
      {"blank-row.lammpstrj", dumpFrame(0, rows) + dumpFrame(10, "3 1 0.5 0 0\n\n2 1 3 3 3\n") + dumpFrame(20, rows)},
      {"blank-last-row.lammpstrj", dumpFrame(0, rows) + dumpFrame(10, "3 1 0.5 0 0\n1 2 1.4 0.1 0\n\n") + dumpFrame(20, rows)},
      {"blank-last-row-at-end.lammpstrj", dumpFrame(0, rows) + dumpFrame(10, "3 1 0.5 0 0\n1 2 1.4 0.1 0\n\n")},
      {"repeated-id.lammpstrj", dumpFrame(0, rows) + dumpFrame(10, "1 1 0.5 0 0\n1 2 1.4 0.1 0\n2 1 3 3 3\n")},
      {"cut.lammpstrj", dumpFrame(0, rows) + dumpFrame(10, "3 1 0.5 0 0\n")},
      {"bad-header.lammpstrj", dumpFrame(0, rows) + "ITEM: TIMESTEPS\n10\n"},
      {"unknown-section.lammpstrj", dumpFrame(0, "3 1 0.5 0 0\n1 2 1.4 x 0\n2 1 3 3 3\n") + "ITEM: BONDS\n1\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(c.name, c.text);
    const std::string expected = readInOrder(path);
    EXPECT_EQ(readFromCuts(path), expected);
  }
}

}  // namespace
}  // namespace tarvelo::test
