#include "analyzer_run.hpp"
#include "single_frame_source.hpp"

#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/ase/ase_frame_source.hpp"
#include "tarvelo/ase/trajectory_reader.hpp"
#include "tarvelo/io/native_frames.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/python/python_runtime.hpp"
#include "tarvelo/python/released_interpreter_lock.hpp"

#include <memory>

namespace tarvelo::tools {
namespace {

/// The interpreter, with the lock released by the thread that started it, so that frames can be
/// read through ASE on whichever thread the pipeline reads on. Members end in reverse order: the
/// lock is taken back before the runtime ends.
struct RunningInterpreter {
  core::PythonRuntime runtime;
  core::ReleasedInterpreterLock released;
};

}  // namespace

AnalyzerSteps libraryAnalyzerSteps() {
  AnalyzerSteps steps;
  steps.startInterpreter = [] { return std::shared_ptr<void>(std::make_shared<RunningInterpreter>()); };
  steps.isPdbxFile = [](const std::string& path) { return core::isPdbxFile(path); };
  steps.openPdbxFrames = [](const std::string& path) -> std::unique_ptr<core::FrameSource> {
    return std::make_unique<SingleFrameSource>(core::readPdbxFile(path));
  };
  steps.nativeFormat = core::nativeFormat;
  steps.openNativeFrames = core::openNativeFrames;
  steps.aseFormat = core::aseFileFormat;
  steps.openAseFrames = core::openAseFrames;
  steps.analyzeFrame = [](const core::Structure& frame, const core::AnalysisOptions& options) {
    return core::analyzeRingPercolation(frame, options);
  };
  steps.analyzeFrameWithAtoms = [](const core::Structure& frame, const core::AnalysisOptions& options) {
    return core::analyzeRingPercolationWithAtoms(frame, options);
  };
  return steps;
}

}  // namespace tarvelo::tools
