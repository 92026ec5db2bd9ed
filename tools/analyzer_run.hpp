#pragma once

#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvelo::tools {

/// The three calls the analyzer makes into the library, replaceable so the driver can be tested alone.
struct AnalyzerSteps {
  /// Starts the interpreter; the returned handle keeps it alive until the run ends.
  std::function<std::shared_ptr<void>()> startInterpreter;
  std::function<core::Trajectory(const std::string& path, const std::string& format)> readTrajectory;
  std::function<std::vector<core::RingPercolationReport>(const core::Trajectory&)> analyzeTrajectory;
};

/// The steps the installed analyzer uses.
AnalyzerSteps libraryAnalyzerSteps();

/// Runs the analyzer on the arguments after the program name; returns the exit status.
/// The report goes to out only once every frame has been analysed; messages go to err.
int runAnalyzer(const std::vector<std::string>& arguments, const AnalyzerSteps& steps, std::FILE* out,
                std::FILE* err);

}  // namespace tarvelo::tools
