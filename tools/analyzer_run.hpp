#pragma once

#include "tarvelo/session/analysis_session.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tarvelo::tools {

/// The interpreter could not start: thrown by the ASE opener of the steps.
using InterpreterFailure = core::InterpreterFailure;

/// The calls the analyzer makes into the library, replaceable so the driver can be tested alone.
using AnalyzerSteps = core::SessionSteps;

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
