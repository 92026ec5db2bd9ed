#include "analyzer_run.hpp"

#include <memory>

#ifdef TARVELO_ANALYZER_WITH_ASE
#include "tarvelo/ase/ase_frame_source.hpp"
#include "tarvelo/python/python_runtime.hpp"
#include "tarvelo/python/released_interpreter_lock.hpp"

#include <mutex>
#include <optional>
#endif

namespace tarvelo::tools {
namespace {

#ifdef TARVELO_ANALYZER_WITH_ASE

/// The interpreter, with the lock released by the thread that started it, so that frames can be
/// read through ASE on whichever thread the pipeline reads on. Members end in reverse order: the
/// lock is taken back before the runtime ends.
struct RunningInterpreter {
  core::PythonRuntime runtime;
  core::ReleasedInterpreterLock released;
};

/// Starts the interpreter for the first file that needs it; it lives as long as the steps, so
/// it outlives every frame source of the run.
class Interpreter {
 public:
  void start() {
    const std::lock_guard lock(mutex_);
    if (running_) return;
    try {
      running_.emplace();
    } catch (const std::exception& error) {
      running_.reset();
      throw InterpreterFailure(error.what());
    }
  }

 private:
  std::mutex mutex_;
  std::optional<RunningInterpreter> running_;
};

/// ASE through the embedded interpreter.
core::AseFrameOpener aseFrameOpener() {
  auto interpreter = std::make_shared<Interpreter>();
  return [interpreter](const std::string& path, const std::string& format, const core::ReadOptions& options,
                       std::size_t firstFrame) {
    interpreter->start();
    return core::openAseFrames(path, format, options, firstFrame);
  };
}
#else
/// A build without Python: a file only ASE reads is refused with a message that says so.
core::AseFrameOpener aseFrameOpener() { return nullptr; }
#endif

}  // namespace

AnalyzerSteps libraryAnalyzerSteps() { return core::librarySessionSteps(aseFrameOpener()); }

}  // namespace tarvelo::tools
