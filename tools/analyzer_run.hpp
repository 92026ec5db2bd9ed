#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::tools {

/// The interpreter could not start: thrown by the ASE opener of the steps.
struct InterpreterFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The calls the analyzer makes into the library, replaceable so the driver can be tested alone.
struct AnalyzerSteps {
  /// Opens the frames of a file: core::openTrajectory, with the ASE of the build. Called again
  /// to count the frames of a selection counted from the end.
  std::function<std::unique_ptr<core::TrajectoryFrames>(const std::string& path,
                                                        const core::TrajectoryRequest& request)>
      openTrajectory;
  /// One frame's analysis; called on several threads at once.
  std::function<core::RingPercolationReport(const core::Structure& frame,
                                            const core::AnalysisOptions& options)>
      analyzeFrame;
  /// One frame's analysis with its per-atom view from the same bond search, taken instead of
  /// analyzeFrame when an output needs the view; called on several threads at once. When empty,
  /// the view is made from analyzeFrame's report.
  std::function<core::RingPercolationAnalysis(const core::Structure& frame,
                                              const core::AnalysisOptions& options)>
      analyzeFrameWithAtoms;
};

/// The steps the installed analyzer uses: files only ASE reads are read by the embedded
/// interpreter, started for the first such file; a build without Python refuses them.
AnalyzerSteps libraryAnalyzerSteps();

/// What the analyzer takes from its surroundings besides the arguments.
struct AnalyzerEnvironment {
  std::string reader;            ///< TARVELO_READER: "ase" reads every file through ASE
  bool errorIsTerminal = false;  ///< standard error is a terminal: show progress by default
  int cores = 1;                 ///< default number of threads
  std::string temporaryDirectory = "/tmp";  ///< TMPDIR: where the report for standard output is staged
};

/// The environment of this process.
AnalyzerEnvironment processEnvironment();

/// Runs the analyzer on the arguments after the program name; returns the exit status.
/// The report goes to out (or --output) only once every frame has been analysed, staged meanwhile
/// in a temporary file; messages go to err.
int runAnalyzer(const std::vector<std::string>& arguments, const AnalyzerSteps& steps,
                const AnalyzerEnvironment& environment, std::FILE* out, std::FILE* err);

}  // namespace tarvelo::tools
