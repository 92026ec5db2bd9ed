#include "analyzer_run.hpp"

#include "ring_percolation_json.hpp"

#include <exception>
#include <stdexcept>

namespace tarvelo::tools {

int runAnalyzer(const std::vector<std::string>& arguments, const AnalyzerSteps& steps, std::FILE* out,
                std::FILE* err) {
  if (arguments.empty()) {
    std::fputs("usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format]\n", err);
    return 1;
  }
  // Declared in this order so that they are released as reports, frames, interpreter, format, path.
  const std::string path = arguments[0];
  const std::string format = arguments.size() > 1 ? arguments[1] : std::string();

  std::shared_ptr<void> interpreter;
  try {
    interpreter = steps.startInterpreter();
  } catch (const std::exception& error) {
    std::fprintf(err, "could not start the Python interpreter: %s\n", error.what());
    return 1;
  }

  core::Trajectory frames;
  try {
    frames = steps.readTrajectory(path, format);
  } catch (const std::exception& error) {
    std::fprintf(err, "could not read %s: %s\n", path.c_str(), error.what());
    return 1;
  }
  if (frames.empty()) {
    std::fprintf(err, "no frames in %s\n", path.c_str());
    return 1;
  }

  std::vector<core::RingPercolationReport> reports;
  try {
    reports = steps.analyzeTrajectory(frames);
  } catch (const std::exception& error) {
    std::fprintf(err, "could not analyze %s: %s\n", path.c_str(), error.what());
    return 1;
  }
  writeRingPercolationJson(out, reports);
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fputs("could not write the report to standard output\n", err);
    return 1;
  }
  return 0;
}

}  // namespace tarvelo::tools
