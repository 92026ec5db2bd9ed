#include "analyzer_run.hpp"

#include <memory>

#ifdef TARVELO_ANALYZER_WITH_ASE
#include "tarvelo/ase/ase_frame_source.hpp"
#include "tarvelo/python/python_runtime.hpp"
#include "tarvelo/python/released_interpreter_lock.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
/// it outlives every frame source of the run. The interpreter is started and ended on a thread
/// of its own, whichever thread first needs it and whichever ends the steps: Python ends only
/// on the thread that started it (its threading module waits, at the end, for the thread it
/// took as the main one), and a reader thread that started it may be gone by then.
class Interpreter {
 public:
  Interpreter() = default;
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    if (owner_.joinable()) owner_.join();
  }

  void start() {
    std::unique_lock lock(mutex_);
    if (!owner_.joinable()) owner_ = std::thread([this] { own(); });
    changed_.wait(lock, [&] { return state_ != State::Starting; });
    if (state_ == State::Failed) throw InterpreterFailure(failure_);
  }

 private:
  enum class State { Starting, Running, Failed };

  void own() {
    std::optional<RunningInterpreter> running;
    try {
      running.emplace();
    } catch (const std::exception& error) {
      running.reset();
      const std::lock_guard lock(mutex_);
      failure_ = error.what();
      state_ = State::Failed;
      changed_.notify_all();
      return;
    }
    std::unique_lock lock(mutex_);
    state_ = State::Running;
    changed_.notify_all();
    changed_.wait(lock, [&] { return ending_; });
    lock.unlock();
    running.reset();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Starting;
  bool ending_ = false;
  std::string failure_;
  std::thread owner_;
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
