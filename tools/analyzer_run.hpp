#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvelo::tools {

/// The calls the analyzer makes into the library, replaceable so the driver can be tested alone.
struct AnalyzerSteps {
  /// Starts the interpreter, only for a file that needs ASE. The returned handle keeps it alive
  /// until the run ends, and lets other threads take the GIL meanwhile.
  std::function<std::shared_ptr<void>()> startInterpreter;
  /// True for a PDBx/mmCIF file, which is read without Python.
  std::function<bool(const std::string& path)> isPdbxFile;
  std::function<std::unique_ptr<core::FrameSource>(const std::string& path)> openPdbxFrames;
  /// The native reader for the file and format; empty when there is none.
  std::function<std::string(const std::string& path, const std::string& format)> nativeFormat;
  std::function<std::unique_ptr<core::FrameSource>(const std::string& path, const std::string& nativeFormat,
                                                   const core::ReadOptions& options)>
      openNativeFrames;
  /// The ASE format the file is read with (may be empty); called with the interpreter running.
  std::function<std::string(const std::string& path, const std::string& format)> aseFormat;
  std::function<std::unique_ptr<core::FrameSource>(const std::string& path, const std::string& aseFormat,
                                                   const core::ReadOptions& options)>
      openAseFrames;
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

/// The steps the installed analyzer uses.
AnalyzerSteps libraryAnalyzerSteps();

/// What the analyzer takes from its surroundings besides the arguments.
struct AnalyzerEnvironment {
  std::string reader;            ///< TARVELO_READER: "ase" reads every file through ASE
  bool errorIsTerminal = false;  ///< standard error is a terminal: show progress by default
  int cores = 1;                 ///< default number of threads
};

/// The environment of this process.
AnalyzerEnvironment processEnvironment();

/// Runs the analyzer on the arguments after the program name; returns the exit status.
/// The report goes to out (or --output) only once every frame has been analysed; messages go to err.
int runAnalyzer(const std::vector<std::string>& arguments, const AnalyzerSteps& steps,
                const AnalyzerEnvironment& environment, std::FILE* out, std::FILE* err);

}  // namespace tarvelo::tools
