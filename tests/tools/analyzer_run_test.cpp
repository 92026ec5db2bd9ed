/*
 * Runs the analyzer's driver, runAnalyzer, against a fake library and checks its exit status, its
 * two output streams and what it asked of that library. A FakeFile describes the trajectory,
 * fakeSteps turns it into the opening and analysis steps, and the FakeSource that is opened hands
 * out the frames. Frame k has k + 1 atoms and the fake analysis reports as many rings, so the ring
 * counts in the report tell which frames were used and in what order. What the driver opens,
 * builds and skips is collected in a Calls object. The steps hold references to the FakeFile and
 * the Calls, so both must outlive the run.
 */
#include "analyzer_run.hpp"

#include "captured_file.hpp"
#include "temp_dir.hpp"

#include "tarvelo/io/unsupported_feature.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tarvelo::test {
using namespace tarvelo::core;
using namespace tarvelo::tools;
namespace {

// The outcome of one driver run. The status of -1 stands only until runAnalyzer has returned.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

/// A file of `frames` frames; frame k holds k + 1 atoms of `element`, so its fake report says
/// "rings": k + 1.
struct FakeFile {
  explicit FakeFile(std::size_t frameCount = 1) : frames(frameCount) {}
  std::size_t frames;
  // Atomic number given to every atom. The default is carbon, so a plain FakeFile causes no
  // warning.
  std::int32_t element = 6;
  std::optional<std::size_t> failAt;         ///< next() throws a read error at this frame
  std::optional<std::size_t> unsupportedAt;  ///< the native reader gives up at this frame
};

/// Records what the driver asked of the library.
struct Calls {
  // Set to 1 and not counted up, so it tells whether ASE was opened, not how often.
  int interpreterStarts = 0;
  // Makes the ASE opener throw before it records anything.
  bool interpreterFails = false;
  std::vector<std::string> opened;  ///< "pdbx", "native:FORMAT" or "ase:FORMAT@FIRST", in order
  std::string path;
  // Overwritten by each native or ASE opening; after a hand-over it holds what ASE was given.
  core::ReadOptions readOptions;
  // Both counters run on across every source opened in a test, including a second pass over the
  // file and the ASE source that takes over.
  std::size_t framesBuilt = 0;
  std::size_t framesSkipped = 0;
};

// Hands out a fake file's frames from a given start. The position counts frames from the beginning
// of the file, also when reading starts in the middle.
class FakeSource final : public core::FrameSource {
 public:
  FakeSource(const FakeFile& file, Calls& calls, bool native, std::size_t first = 0)
      : file_(file), calls_(calls), native_(native), position_(first) {}
  // The position has already moved on when the atoms are assigned, which is why frame k gets k + 1
  // of them: frame 0 has one atom and frame 2 has three.
  bool next(core::Structure& frame) override {
    if (!advance()) return false;
    frame.atoms.assign(position_, core::Atom{file_.element, {}});
    ++calls_.framesBuilt;
    return true;
  }
  // Shares advance() with next(), so a skipped frame can fail or be given up just like one that is
  // read.
  bool skip() override {
    if (!advance()) return false;
    ++calls_.framesSkipped;
    return true;
  }

 private:
  // Moves past one frame, or returns false at the end. The end is checked first, so a failure set
  // beyond the last frame does not occur. A throw leaves the position on the failing frame,
  // because the increment comes last.
  bool advance() {
    if (position_ >= file_.frames) return false;
    // Only a native source gives up. The ASE source starts at this very frame and has to get past
    // it. An unset optional never equals a position.
    if (native_ && file_.unsupportedAt == position_)
      throw core::UnsupportedFeature("Velocities are not read.");
    if (file_.failAt == position_) throw std::runtime_error("Line 7: expected 3 coordinates.");
    ++position_;
    return true;
  }
  const FakeFile& file_;
  Calls& calls_;
  bool native_;
  std::size_t position_ = 0;
};

/// Steps over a fake file; `nativeFormat` empty means no native reader takes it. The reader is
/// chosen as the library does for a file of that kind; ASE reads on where the native reader
/// gives up.
AnalyzerSteps fakeSteps(Calls& calls, const FakeFile& file, const std::string& nativeFormat = "extxyz",
                        bool pdbx = false) {
  // Copied into the opening step and from there into the hand-over callback, so both ways to ASE
  // record their call in the same form.
  const core::AseFrameOpener ase = [&calls, &file](const std::string& path, const std::string& format,
                                                   const core::ReadOptions& options, std::size_t first) {
    // Thrown before the start is recorded, as no interpreter is running in this case.
    if (calls.interpreterFails) throw InterpreterFailure("The interpreter is already running");
    calls.interpreterStarts = 1;
    std::string opened = "ase:" + format;
    // The start is recorded only when it is not 0, so a hand-over at the first frame reads "ase:"
    // and one at frame 3 reads "ase:@3".
    if (first > 0) {
      opened += '@';
      opened += std::to_string(first);
    }
    calls.opened.push_back(opened);
    calls.path = path;
    calls.readOptions = options;
    // Stands in for ASE finding the format by itself: "sheet.data" without a format comes back as
    // "lammps-data". The warning about LAMMPS atom types is expected for that file.
    const std::string read = format.empty() && path.ends_with(".data") ? "lammps-data" : format;
    return core::AseFrames{std::make_unique<FakeSource>(file, calls, false, first), read};
  };
  AnalyzerSteps steps;
  steps.openTrajectory = [&calls, &file, ase, nativeFormat, pdbx](const std::string& path,
                                                                 const core::TrajectoryRequest& request) {
    using core::TrajectoryReader;
    // Comes before the look at the request, so a PDBx file stays with its own reader even when ASE
    // is asked for. The null last argument means there is no reader to hand over to.
    if (pdbx) {
      calls.opened.push_back("pdbx");
      calls.path = path;
      return std::make_unique<core::TrajectoryFrames>(path, TrajectoryReader::Pdbx, "pdbx",
                                                      std::make_unique<FakeSource>(file, calls, true), nullptr);
    }
    // The native reader needs a format it knows, no demand for ASE, and a request that names
    // either no format or exactly this one.
    const bool native =
        !request.forceAse && !nativeFormat.empty() && (request.format.empty() || request.format == nativeFormat);
    if (!native) {
      core::AseFrames frames = ase(path, request.format, request.options, 0);
      return std::make_unique<core::TrajectoryFrames>(path, TrajectoryReader::Ase, frames.format,
                                                      std::move(frames.frames), nullptr);
    }
    calls.opened.push_back("native:" + nativeFormat);
    calls.path = path;
    calls.readOptions = request.options;
    // The last argument opens ASE at the frame where the native reader stopped. It captures the
    // path and the request by value, because it is called after this function has returned and its
    // parameters are gone.
    return std::make_unique<core::TrajectoryFrames>(
        path, TrajectoryReader::Native, nativeFormat, std::make_unique<FakeSource>(file, calls, true),
        [ase, path, request](std::size_t first) { return ase(path, request.format, request.options, first); });
  };
  // Reports one ring per atom and leaves the other values at zero. With several threads the pause
  // lets frames overtake each other: two atoms wait 600 microseconds and three atoms none, so
  // frame 2 can finish before frame 1.
  steps.analyzeFrame = [](core::SessionFrame& frame, const core::AnalysisOptions&, bool perAtom, int) {
    const std::size_t n = frame.frame.atoms.size();
    frame.report = {};
    frame.report.rings.resize(n);
    // One entry per atom in each list, the size an output that writes atom by atom needs.
    if (perAtom)
      frame.atoms = {std::vector<std::int32_t>(n, -1), std::vector<std::uint8_t>(n, 1), std::vector<std::int32_t>(n, 0),
                     std::vector<std::int32_t>(n, -1)};
    // Uneven analysis times let later frames finish first when several threads run.
    std::this_thread::sleep_for(std::chrono::microseconds(n % 3 * 300));
  };
  return steps;
}

// Runs the driver once with both streams captured. The texts are read only after it has returned.
RunResult run(const std::vector<std::string>& arguments, const AnalyzerSteps& steps,
              const AnalyzerEnvironment& environment = {}) {
  CapturedFile out;
  CapturedFile err;
  RunResult result;
  result.status = runAnalyzer(arguments, steps, environment, out.get(), err.get());
  result.out = out.text();
  result.err = err.text();
  return result;
}

// The JSON object expected for one frame. Everything but the ring count is zero or false, since
// the fake analysis fills in nothing else.
std::string object(std::size_t rings) {
  return "  {\"rings\": " + std::to_string(rings) +
         ", \"intact_rings\": 0, \"intact_fraction\": 0, \"sp2_fraction\": 0, \"domains\": 0, "
         "\"largest_domain_rings\": 0, \"percolates_a\": false, \"percolates_b\": false, \"percolates_c\": "
         "false}";
}

/// The JSON report of frames with the given ring counts.
std::string report(const std::vector<std::size_t>& rings) {
  std::string text = "[\n";
  // The separator goes before each object except the first, so there is no comma after the last
  // one.
  for (std::size_t k = 0; k < rings.size(); ++k) text += (k == 0 ? "" : ",\n") + object(rings[k]);
  return text + "\n]\n";
}

// Options without a file count as no argument too. The status is 1, unlike the 2 of a wrong
// argument.
TEST(AnalyzerRun, NoArgumentPrintsUsageWithoutStartingPython) {
  Calls calls;
  const FakeFile file;
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--threads", "2"}}) {
    const RunResult result = run(arguments, fakeSteps(calls, file));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format]\n");
  }
  // The same Calls object served both runs, so this covers them together.
  EXPECT_EQ(calls.interpreterStarts, 0);
  EXPECT_TRUE(calls.opened.empty());
}

TEST(AnalyzerRun, PythonStartsOnlyForFilesThatNeedAse) {
  const FakeFile file{2};
  // Each row pairs the arguments and the reader setting with what the fake library can read
  // natively, and names the one opening expected. Forcing ASE or naming a format other than the
  // native one leads to ASE; the PDBx rows stay with their reader under every setting.
  const struct {
    std::vector<std::string> arguments;
    std::string reader;
    std::string nativeFormat;
    bool pdbx;
    std::string opened;
  } cases[] = {
      {{"frames.xyz"}, "", "extxyz", false, "native:extxyz"},
      {{"frames.xyz"}, "ase", "extxyz", false, "ase:"},
      {{"frames.xyz", "extxyz"}, "ase", "extxyz", false, "ase:extxyz"},
      {{"frames.traj"}, "", "", false, "ase:"},
      {{"frames.xyz", "proteindatabank"}, "", "extxyz", false, "ase:proteindatabank"},
      {{"model.cif"}, "", "", true, "pdbx"},
      {{"model.cif"}, "native", "", true, "pdbx"},
      {{"model.cif"}, "ase", "", true, "pdbx"},
  };
  for (const auto& c : cases) {
    Calls calls;
    const RunResult result =
        run(c.arguments, fakeSteps(calls, file, c.nativeFormat, c.pdbx), {c.reader, false, 2});
    const std::string name = c.arguments[0] + " " + c.reader + " " + c.opened;
    EXPECT_EQ(result.status, 0) << name << result.err;
    EXPECT_EQ(result.out, report({1, 2})) << name;
    // Compares the whole list, so a second opening or a trial with another reader would fail here.
    EXPECT_EQ(calls.opened, std::vector<std::string>{c.opened}) << name;
    EXPECT_EQ(calls.path, c.arguments[0]) << name;
    const bool ase = c.opened.rfind("ase:", 0) == 0;
    EXPECT_EQ(calls.interpreterStarts, ase ? 1 : 0) << name;
  }
}

// The second argument is still taken as the format. It differs from the fake's native "extxyz", so
// ASE opens the file.
TEST(AnalyzerRun, FurtherPositionalArgumentsAreIgnored) {
  Calls calls;
  const FakeFile file;
  const RunResult result = run({"run.dat", "lammps-dump-text", "extra", "more"}, fakeSteps(calls, file));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, report({1}));
  EXPECT_EQ(calls.opened, std::vector<std::string>{"ase:lammps-dump-text"});
}

// The fake's uneven pauses let frames finish out of order, so equal output shows that the report
// follows the order of the file. The 23 frames do not divide evenly among 2, 3 or 8 threads.
TEST(AnalyzerRun, TheReportIsTheSameForAnyNumberOfThreads) {
  const FakeFile file{23};
  std::vector<std::size_t> rings;
  for (std::size_t k = 1; k <= 23; ++k) rings.push_back(k);
  for (const char* threads : {"1", "2", "3", "8"}) {
    Calls calls;
    const RunResult result = run({"frames.xyz", "--threads", threads}, fakeSteps(calls, file));
    EXPECT_EQ(result.status, 0) << threads;
    EXPECT_EQ(result.out, report(rings)) << threads;
  }
}

// An output that needs the per-atom view asks the analysis for it, which takes it from its own
// bond search; without such an output only the plain analysis runs.
TEST(AnalyzerRun, ThePerAtomViewComesWithTheAnalysisOnlyWhenAnOutputNeedsIt) {
  const FakeFile file{3};
  const TempDir dir;
  const struct {
    std::vector<std::string> arguments;
    int plain;
    int withAtoms;
  } cases[] = {
      {{"frames.xyz", "--threads", "2"}, 3, 0},
      {{"frames.xyz", "--threads", "2", "--annotate", dir.file("a.xyz")}, 0, 3},
      {{"frames.xyz", "--threads", "2", "--svg", dir.file("pictures")}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    Calls calls;
    AnalyzerSteps steps = fakeSteps(calls, file);
    // The counters are raised from worker threads and so are atomic. An atomic cannot be copied,
    // so the step shares them through pointers.
    auto plain = std::make_shared<std::atomic<int>>(0);
    auto withAtoms = std::make_shared<std::atomic<int>>(0);
    // The fake analysis is copied before the step is replaced, so that the wrapper calls the fake
    // and not itself.
    const auto analyze = steps.analyzeFrame;
    steps.analyzeFrame = [analyze, plain, withAtoms](core::SessionFrame& frame, const core::AnalysisOptions& options,
                                                     bool perAtom, int ringSizes) {
      ++*(perAtom ? withAtoms : plain);
      analyze(frame, options, perAtom, ringSizes);
    };
    const RunResult result = run(c.arguments, steps);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, report({1, 2, 3}));
    // The two counts add up to the three frames in each row, so no frame is analysed once for the
    // report and again for the other output.
    EXPECT_EQ(plain->load(), c.plain);
    EXPECT_EQ(withAtoms->load(), c.withAtoms);
  }
}

// With "1" or "1:2" a single frame is selected and gets all three threads. "1:3" selects two, and
// without a selection the file has three, so each of those is analysed with one thread. The PDBx
// file gets all threads although its fake source holds three frames.
TEST(AnalyzerRun, AFrameGetsTheThreadsWhenItIsTheOnlyOneOrLarge) {
  const struct {
    std::vector<std::string> arguments;
    bool pdbx;
    int expected;
  } cases[] = {
      {{"frames.xyz", "--threads", "3"}, false, 1},
      {{"frames.xyz", "--threads", "3", "--index", "1"}, false, 3},
      {{"frames.xyz", "--threads", "3", "--index", "1:2"}, false, 3},
      {{"frames.xyz", "--threads", "3", "--index", "1:3"}, false, 1},
      {{"model.cif", "--threads", "3"}, true, 3},
  };
  for (const auto& c : cases) {
    Calls calls;
    const FakeFile file{3};
    AnalyzerSteps steps = fakeSteps(calls, file, "extxyz", c.pdbx);
    // Keeps the largest thread count that an analysis was given.
    auto seen = std::make_shared<std::atomic<int>>(0);
    // Fills in no report, which is why only the status is checked and not the output.
    steps.analyzeFrame = [seen](core::SessionFrame&, const core::AnalysisOptions& options, bool, int) {
      seen->store(std::max(seen->load(), options.threads));
    };
    const RunResult result = run(c.arguments, steps);
    EXPECT_EQ(result.status, 0) << c.arguments.back();
    EXPECT_EQ(seen->load(), c.expected) << c.arguments.back();
  }
}

// No frames is a failure with status 1, and not even an empty JSON list is written.
TEST(AnalyzerRun, EmptyTrajectory) {
  Calls calls;
  const FakeFile file{0};
  const RunResult result = run({"empty file.xyz"}, fakeSteps(calls, file));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "no frames in empty file.xyz\n");
}

// The number of frames skipped shows how far the driver read. "1:6:2" builds frames 1, 3 and 5,
// skips 0, 2 and 4 and then stops, while "::4" has no end and so also skips frame 9. A negative
// bound costs a pass of ten skips to count the frames: "-3:-1" then skips seven more and builds
// frames 7 and 8.
TEST(AnalyzerRun, TheSelectionSkipsFramesAndStopsReadingAtItsEnd) {
  const struct {
    const char* index;
    std::vector<std::size_t> rings;
    std::size_t built;
    std::size_t skipped;
  } cases[] = {
      {"2", {3}, 1, 2},
      {"-1", {10}, 1, 9 + 10},  // the frames are counted first
      {"7:", {8, 9, 10}, 3, 7},
      {"::4", {1, 5, 9}, 3, 7},
      {"1:6:2", {2, 4, 6}, 3, 3},
      {"-3:-1", {8, 9}, 2, 7 + 10},
      {":", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0},
  };
  const FakeFile file{10};
  for (const auto& c : cases) {
    Calls calls;
    const RunResult result = run({"frames.xyz", "--index", c.index}, fakeSteps(calls, file));
    EXPECT_EQ(result.status, 0) << c.index << result.err;
    EXPECT_EQ(result.out, report(c.rings)) << c.index;
    EXPECT_EQ(calls.framesBuilt, c.built) << c.index;
    EXPECT_EQ(calls.framesSkipped, c.skipped) << c.index;
  }
}

// The frames are numbered 0 to 3, so a start of 4 lies just past the last one.
TEST(AnalyzerRun, ASelectionOfNothingIsAnError) {
  Calls calls;
  const FakeFile file{4};
  const RunResult result = run({"frames.xyz", "--index", "4:"}, fakeSteps(calls, file));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "--index 4: selects none of the 4 frames in frames.xyz\n");
}

// The report has to look as if one reader had read the whole file. For "::2" with the native
// reader stopping at 3, frame 0 is built, 1 skipped and 2 built; skipping 3 then brings in ASE,
// which starts at 3, skips it and builds 4. In the "-1" row the native reader already stops while
// the frames are being counted.
TEST(AnalyzerRun, AseReadsOnFromTheFrameWhereTheNativeReaderGaveUp) {
  const struct {
    std::size_t at;
    const char* index;
    std::vector<std::size_t> rings;
    std::string ase;
  } cases[] = {
      {0, ":", {1, 2, 3, 4, 5}, "ase:"},
      {3, ":", {1, 2, 3, 4, 5}, "ase:@3"},
      {3, "::2", {1, 3, 5}, "ase:@3"},
      {1, "-1", {5}, "ase:@1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    Calls calls;
    FakeFile file{5};
    file.unsupportedAt = c.at;
    const TempDir dir;
    const RunResult result = run({"frames.lammpstrj", "--types", "1=C", "--index", c.index, "--annotate",
                                  dir.file("a.xyz")},
                                 fakeSteps(calls, file, "lammps-dump-text"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, report(c.rings));
    // The native opening is recorded first, so only the last entry is compared.
    EXPECT_EQ(calls.opened.back(), c.ase);
    // ASE was the last to set the options, so this shows that the element given for type 1 reaches
    // it too.
    EXPECT_EQ(calls.readOptions.typeElements, std::vector<std::int32_t>{6});
    EXPECT_EQ(calls.interpreterStarts, 1);
    // Every frame is analysed once: nothing was written twice.
    EXPECT_EQ(calls.framesBuilt, c.rings.size());
  }
}

// Each row breaks one step. "interpreter" fails when the file is opened and "hand-over" only at
// frame 2, after two good frames, yet both give the same message.
TEST(AnalyzerRun, FailuresAreOneMessageAndExitOne) {
  const struct {
    const char* failingStep;
    const char* expectedError;
  } cases[] = {
      {"interpreter", "could not start the Python interpreter: The interpreter is already running\n"},
      {"hand-over", "could not start the Python interpreter: The interpreter is already running\n"},
      {"open", "could not read in.xyz: Failed to read trajectory 'in.xyz':\nValueError: bad\n"},
      {"read", "could not read in.xyz: Line 7: expected 3 coordinates.\n"},
      {"analysis",
       "could not analyze in.xyz: frame 2: The frame has an atom with a non-finite coordinate.\n"},
  };
  for (const auto& c : cases) {
    Calls calls;
    FakeFile file{4};
    const std::string step = c.failingStep;
    if (step == "read") file.failAt = 2;
    if (step == "hand-over") file.unsupportedAt = 2;
    calls.interpreterFails = step == "interpreter" || step == "hand-over";
    // Without a native format the file goes straight to ASE, which "interpreter" needs. "read" and
    // "hand-over" have to start with the native reader instead.
    AnalyzerSteps steps = fakeSteps(calls, file, step == "read" || step == "hand-over" ? "extxyz" : "");
    if (step == "open")
      steps.openTrajectory = [](const std::string&,
                                const core::TrajectoryRequest&) -> std::unique_ptr<core::TrajectoryFrames> {
        throw std::runtime_error("Failed to read trajectory 'in.xyz':\nValueError: bad");
      };
    if (step == "analysis")
      steps.analyzeFrame = [](core::SessionFrame& frame, const core::AnalysisOptions&, bool, int) {
        // Three atoms mark frame 2, the number the expected message names.
        if (frame.frame.atoms.size() == 3)
          throw std::runtime_error("The frame has an atom with a non-finite coordinate.");
        frame.report = {};
      };
    const RunResult result = run({"in.xyz", "--threads", "2"}, steps);
    EXPECT_EQ(result.status, 1) << step;
    // In the rows that fail at frame 2 the frames before it were fine, but no part of the report
    // is printed.
    EXPECT_EQ(result.out, "") << step;
    EXPECT_EQ(result.err, c.expectedError) << step;
  }
}

// The run still succeeds and prints its report; the warnings go to standard error only. Elements 1
// and 2 are taken for unmapped atom types only in a LAMMPS file without --elements or --types.
// With "He" given, helium is meant, and the plain no-carbon warning is expected instead.
TEST(AnalyzerRun, FramesThatGiveNoResultAreWarnedAbout) {
  const struct {
    std::vector<std::string> arguments;
    std::int32_t element;
    std::string nativeFormat;
    std::string warning;
  } cases[] = {
      {{"water.xyz"}, 8, "extxyz", " has no carbon atoms; its report is all zeros\n"},
      {{"sheet.lammpstrj"},
       2,
       "lammps-dump-text",
       " of a LAMMPS file holds only the first elements, as LAMMPS atom types read as atomic numbers do; "
       "give "
       "the elements with --elements or --types\n"},
      {{"sheet.data"}, 1, "", " of a LAMMPS file holds only the first elements"},
      {{"sheet.data", "lammps-data", "--elements", "He"},
       2,
       "",
       " has no carbon atoms; its report is all zeros\n"},
      {{"sheet.data", "lammps-data"}, 6, "", ""},
      {{"sheet.xyz"}, 1, "extxyz", " has no carbon atoms; its report is all zeros\n"},
  };
  for (const auto& c : cases) {
    Calls calls;
    FakeFile file{2};
    file.element = c.element;
    AnalyzerSteps steps = fakeSteps(calls, file, c.nativeFormat);
    const RunResult result = run(c.arguments, steps);
    EXPECT_EQ(result.status, 0) << c.arguments[0];
    EXPECT_EQ(result.out, report({1, 2})) << c.arguments[0];
    // The warning text in the table also selects the check. For the LAMMPS rows it serves only
    // that purpose, as the text compared is the one for several frames together.
    if (c.warning.empty()) {
      EXPECT_EQ(result.err, "");
    } else if (c.warning.find("LAMMPS") != std::string::npos) {
      // Said once for the file, with the number of frames.
      EXPECT_EQ(result.err.rfind("warning: 2 frames, from frame 0 on, of a LAMMPS file hold only the first elements", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    } else {
      // The other warnings are given for each frame, so both frame 0 and frame 1 are looked for.
      const std::string first = "warning: frame 0" + c.warning;
      EXPECT_EQ(result.err.rfind(first, 0), 0u) << result.err;
      EXPECT_NE(result.err.find("\nwarning: frame 1" + c.warning), std::string::npos) << result.err;
    }
  }
  Calls calls;
  const FakeFile empty{1};
  AnalyzerSteps steps = fakeSteps(calls, empty);
  steps.openTrajectory = [](const std::string& path, const core::TrajectoryRequest&) {
    // Yields a single frame without atoms and then ends: the exchange returns the old flag, false
    // on the first call and true on the next.
    struct NoAtoms final : core::FrameSource {
      bool done = false;
      bool next(core::Structure& frame) override {
        frame = {};
        return !std::exchange(done, true);
      }
    };
    return std::make_unique<core::TrajectoryFrames>(path, core::TrajectoryReader::Native, "extxyz",
                                                    std::make_unique<NoAtoms>(), nullptr);
  };
  const RunResult result = run({"pdb-read-as.xyz"}, steps);
  EXPECT_EQ(result.status, 0);
  // Only the missing atoms are reported, without a second warning about missing carbon.
  EXPECT_EQ(result.err, "warning: frame 0 has no atoms; its report is all zeros\n");
}

// Among the less obvious rows, "1=C,3=H" leaves type 2 without an element, "1=C,1=O" gives type 1
// twice, and "0=C" is refused because types start at 1. Options that exclude each other are errors
// as well.
TEST(AnalyzerRun, ArgumentErrorsAreOneLineAndExitTwo) {
  const struct {
    std::vector<std::string> arguments;
    const char* named;
  } cases[] = {
      {{"in.xyz", "--frobnicate"}, "--frobnicate"},
      {{"in.xyz", "--threads", "0"}, "--threads"},
      {{"in.xyz", "--threads", "-2"}, "--threads"},
      {{"in.xyz", "--threads", "two"}, "--threads"},
      {{"in.xyz", "--threads"}, "--threads"},
      {{"in.xyz", "--elements", "C,Xx,H"}, "'Xx'"},
      {{"in.xyz", "--elements", "C,,H"}, "--elements"},
      {{"in.xyz", "--types", "1=C,3=H"}, "Type 2"},
      {{"in.xyz", "--types", "1=C,1=O"}, "Type 1"},
      {{"in.xyz", "--types", "C,O"}, "--types"},
      {{"in.xyz", "--types", "0=C"}, "--types"},
      {{"in.xyz", "--elements", "C", "--types", "1=C"}, "--types"},
      {{"in.xyz", "--atom-style", "sphere"}, "--atom-style"},
      {{"in.xyz", "--index", "1:2:3:4"}, "--index"},
      {{"in.xyz", "--index", "last"}, "--index"},
      {{"in.xyz", "--index", "::0"}, "--index"},
      {{"in.xyz", "--index", "::-1"}, "--index"},
      {{"in.xyz", "--report", "xml"}, "--report"},
      {{"in.xyz", "--output", ""}, "--output"},
      {{"in.xyz", "--progress", "--no-progress"}, "progress"},
  };
  for (const auto& c : cases) {
    Calls calls;
    const FakeFile file;
    const RunResult result = run(c.arguments, fakeSteps(calls, file));
    // Some rows end after the option, so its value is added to the name only if there is one.
    const std::string name = c.arguments[1] + " " + (c.arguments.size() > 2 ? c.arguments[2] : "");
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << name << ": " << result.err;
    // The first newline has to be the last character, which makes the message exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << name << ": " << result.err;
    // Wrong arguments are found before any file is opened.
    EXPECT_TRUE(calls.opened.empty()) << name;
  }
}

TEST(AnalyzerRun, HelpAndVersionGoToStandardOutput) {
  Calls calls;
  const FakeFile file;
  const RunResult help = run({"--help"}, fakeSteps(calls, file));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option :
       {"--elements", "--types", "--atom-style", "--index", "--output", "--report", "--annotate", "--svg",
        "--threads", "--progress", "--no-progress", "--version", "exit status"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const RunResult version = run({"--version"}, fakeSteps(calls, file));
  EXPECT_EQ(version.status, 0);
  // Only the text before the version number is compared, so the test holds for any version.
  EXPECT_EQ(version.out.rfind("tarvelo-ring-percolation-analyze ", 0), 0u) << version.out;
  EXPECT_TRUE(calls.opened.empty());
}

// A terminal turns the display on by default, and either option overrides that default.
TEST(AnalyzerRun, ProgressIsShownOnATerminalOrWhenAsked) {
  const FakeFile file{3};
  const struct {
    std::vector<std::string> arguments;
    bool terminal;
    bool shown;
  } cases[] = {
      {{"in.xyz"}, false, false},
      {{"in.xyz"}, true, true},
      {{"in.xyz", "--progress"}, false, true},
      {{"in.xyz", "--no-progress"}, true, false},
  };
  for (const auto& c : cases) {
    Calls calls;
    const RunResult result = run(c.arguments, fakeSteps(calls, file), {"", c.terminal, 1});
    EXPECT_EQ(result.status, 0);
    // The report on standard output stays the same whether or not progress is shown.
    EXPECT_EQ(result.out, report({1, 2, 3}));
    if (c.shown) {
      // The text after the comma is left unchecked. The newline at the end keeps later terminal
      // output off the progress line.
      EXPECT_NE(result.err.find("3 frames, "), std::string::npos) << result.err;
      EXPECT_EQ(result.err.back(), '\n');
    } else {
      EXPECT_EQ(result.err, "");
    }
  }
}

}  // namespace
}  // namespace tarvelo::test
