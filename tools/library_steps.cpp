#include "analyzer_run.hpp"

#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/ase/trajectory_reader.hpp"
#include "tarvelo/python/python_runtime.hpp"

namespace tarvelo::tools {

AnalyzerSteps libraryAnalyzerSteps() {
  return {
      [] { return std::shared_ptr<void>(std::make_shared<core::PythonRuntime>()); },
      [](const std::string& path, const std::string& format) { return core::readTrajectory(path, format); },
      [](const core::Trajectory& frames) { return core::analyzeTrajectory(frames); },
  };
}

}  // namespace tarvelo::tools
