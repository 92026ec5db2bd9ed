#include "analyzer_run.hpp"

#include "captured_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvelo::tools {
namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

/// Records what the driver asked of the library.
struct Calls {
  int interpreterStarts = 0;
  std::string path;
  std::string format;
  std::size_t analyzedFrames = 0;
  bool interpreterAliveDuringAnalysis = false;
};

AnalyzerSteps fakeSteps(Calls& calls, std::size_t frameCount) {
  auto alive = std::make_shared<bool>(false);
  return {
      [&calls, alive] {
        ++calls.interpreterStarts;
        *alive = true;
        return std::shared_ptr<void>(new int(0), [alive](void* p) {
          *alive = false;
          delete static_cast<int*>(p);
        });
      },
      [&calls, frameCount](const std::string& path, const std::string& format) {
        calls.path = path;
        calls.format = format;
        return core::Trajectory(frameCount);
      },
      [&calls, alive](const core::Trajectory& frames) {
        calls.analyzedFrames = frames.size();
        calls.interpreterAliveDuringAnalysis = *alive;
        return std::vector<core::RingPercolationReport>(frames.size());
      },
  };
}

RunResult run(const std::vector<std::string>& arguments, const AnalyzerSteps& steps) {
  CapturedFile out;
  CapturedFile err;
  RunResult result;
  result.status = runAnalyzer(arguments, steps, out.get(), err.get());
  result.out = out.text();
  result.err = err.text();
  return result;
}

const char* const defaultObject =
    "  {\"rings\": 0, \"intact_rings\": 0, \"intact_fraction\": 0, \"sp2_fraction\": 0, \"domains\": 0, "
    "\"largest_domain_rings\": 0, \"percolates_a\": false, \"percolates_b\": false, \"percolates_c\": false}";

TEST(AnalyzerRun, NoArgumentPrintsUsageWithoutStartingPython) {
  Calls calls;
  const RunResult result = run({}, fakeSteps(calls, 1));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format]\n");
  EXPECT_EQ(calls.interpreterStarts, 0);
}

TEST(AnalyzerRun, ReportsEveryFrame) {
  Calls calls;
  const RunResult result = run({"frames.xyz"}, fakeSteps(calls, 2));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, std::string("[\n") + defaultObject + ",\n" + defaultObject + "\n]\n");
  EXPECT_EQ(calls.path, "frames.xyz");
  EXPECT_EQ(calls.format, "");
  EXPECT_EQ(calls.interpreterStarts, 1);
  EXPECT_TRUE(calls.interpreterAliveDuringAnalysis);
}

TEST(AnalyzerRun, FormatIsPassedAndFurtherArgumentsIgnored) {
  Calls calls;
  const RunResult result = run({"run.dat", "lammps-dump-text", "extra", "more"}, fakeSteps(calls, 1));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string("[\n") + defaultObject + "\n]\n");
  EXPECT_EQ(calls.format, "lammps-dump-text");
}

TEST(AnalyzerRun, EmptyTrajectory) {
  Calls calls;
  const RunResult result = run({"empty file.xyz"}, fakeSteps(calls, 0));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "no frames in empty file.xyz\n");
  EXPECT_EQ(calls.analyzedFrames, 0u);
}

TEST(AnalyzerRun, FailuresAreOneMessageAndExitOne) {
  const struct {
    const char* failingStep;
    const char* expectedError;
  } cases[] = {
      {"interpreter", "could not start the Python interpreter: The interpreter is already running\n"},
      {"read", "could not read in.xyz: Failed to read trajectory 'in.xyz':\nValueError: bad\n"},
      {"analysis", "could not analyze in.xyz: The frame has an atom with a non-finite coordinate.\n"},
  };
  for (const auto& c : cases) {
    Calls calls;
    AnalyzerSteps steps = fakeSteps(calls, 1);
    const std::string step = c.failingStep;
    if (step == "interpreter")
      steps.startInterpreter = []() -> std::shared_ptr<void> {
        throw std::runtime_error("The interpreter is already running");
      };
    if (step == "read")
      steps.readTrajectory = [](const std::string&, const std::string&) -> core::Trajectory {
        throw std::runtime_error("Failed to read trajectory 'in.xyz':\nValueError: bad");
      };
    if (step == "analysis")
      steps.analyzeTrajectory = [](const core::Trajectory&) -> std::vector<core::RingPercolationReport> {
        throw std::runtime_error("The frame has an atom with a non-finite coordinate.");
      };
    const RunResult result = run({"in.xyz"}, steps);
    EXPECT_EQ(result.status, 1) << step;
    EXPECT_EQ(result.out, "") << step;
    EXPECT_EQ(result.err, c.expectedError) << step;
  }
}

}  // namespace
}  // namespace tarvelo::tools
