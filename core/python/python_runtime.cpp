#include "tarvelo/python/python_runtime.hpp"

#include "tarvelo/python/detail/interpreter_discovery.hpp"
#include "tarvelo/python/detail/live_runtime.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <pybind11/embed.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace tarvelo::core {
using detail::bundledInterpreterBeside;
using detail::chooseInterpreter;
using detail::InterpreterChoice;
using detail::liveRuntimeId;
using detail::looksLikePythonInterpreter;
using detail::pythonErrorText;
using detail::pythonUnavailableReason;
using detail::releaseRuntimeLock;
using detail::requirePythonRuntime;
using detail::restoreRuntimeLock;
using detail::runPythonScript;

namespace {

PythonRuntime* liveRuntime = nullptr;
std::uint64_t liveId = 0;
std::uint64_t startedRuntimes = 0;
// The thread state of the thread that started the live runtime, and the same while a
// ReleasedInterpreterLock has released its lock (null otherwise).
PyThreadState* runtimeThread = nullptr;
PyThreadState* releasedThread = nullptr;

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

/// Nobody but the user or root can replace what the directory holds.
bool isTrustedDirectory(const fs::path& directory, bool allowSticky) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) return false;
  if ((status.st_mode & S_IWOTH) == 0) return true;
  // In a sticky directory such as /tmp others may add entries but not replace ours.
  return allowSticky && (status.st_mode & S_ISVTX) != 0;
}

/// Releases the configuration whichever way start-up ends.
struct ConfigGuard {
  PyConfig config;
  ConfigGuard() { PyConfig_InitPythonConfig(&config); }
  ~ConfigGuard() { PyConfig_Clear(&config); }
  ConfigGuard(const ConfigGuard&) = delete;
  ConfigGuard& operator=(const ConfigGuard&) = delete;
};

// Each warning of Python (ASE's UserWarnings among them) becomes one line on standard error.
constexpr const char* warningHook = R"(
import sys, warnings

def _show_warning(message, category, filename, lineno, file=None, line=None):
    try:
        sys.stderr.write("warning: " + " ".join(str(message).split()) + "\n")
        sys.stderr.flush()
    except Exception:
        pass

warnings.showwarning = _show_warning
)";

}  // namespace

std::uint64_t detail::liveRuntimeId() { return liveId; }

std::uint64_t detail::releaseRuntimeLock() {
  const std::string context = "Could not release the Python interpreter lock";
  requirePythonRuntime(context);
  // PyGILState_Check first: only then does the thread state name the thread holding the lock.
  if (!PyGILState_Check() || PyGILState_GetThisThreadState() != runtimeThread)
    detail::failIn(context,
                   "Only the thread that started the PythonRuntime can release the lock, and only while it "
                   "holds the lock.");
  releasedThread = PyEval_SaveThread();
  return liveId;
}

void detail::restoreRuntimeLock(std::uint64_t id) noexcept {
  if (id != liveId || releasedThread == nullptr) return;
  PyEval_RestoreThread(std::exchange(releasedThread, nullptr));
}

std::string detail::pythonUnavailableReason() {
  if (liveRuntime != nullptr && Py_IsInitialized()) return {};
  if (startedRuntimes > 0)
    return "The PythonRuntime of this process has ended, and Python cannot run again in the same process.";
  return "No Python interpreter is running. A PythonRuntime must be created first.";
}

bool detail::looksLikePythonInterpreter(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || ::access(path.c_str(), X_OK) != 0) return false;
  const auto named = [](const fs::path& file) { return file.filename().string().starts_with("python"); };
  if (named(path)) return true;
  const fs::path resolved = fs::canonical(path, error);
  return !error && named(resolved);
}

std::string detail::bundledInterpreterBeside(const fs::path& programDirectory) {
  std::error_code error;
  const fs::path prefix = programDirectory / "..";
  const fs::path bin = prefix / "lib" / "tarvelo" / "python" / "bin";
  const fs::path candidate = bin / "python3";
  if (!fs::exists(candidate, error)) return {};
  // Anyone who can change one of these directories could plant an interpreter or a .pth file.
  if (!isTrustedDirectory(prefix, true)) return {};
  for (const fs::path& directory :
       {prefix / "lib", prefix / "lib" / "tarvelo", prefix / "lib" / "tarvelo" / "python", bin})
    if (!isTrustedDirectory(directory, false)) return {};
  const fs::path canonical = fs::canonical(candidate, error);
  return error ? candidate.string() : canonical.string();
}

InterpreterChoice detail::chooseInterpreter() {
  InterpreterChoice choice;
  if (const std::string path = environmentValue("TARVELO_PYTHON"); !path.empty() && fs::exists(path)) {
    if (looksLikePythonInterpreter(path)) {
      choice.executable = path;
      return choice;
    }
    choice.warning = "warning: TARVELO_PYTHON='" + path + "' is not a Python interpreter; it is ignored.";
  }
  if (const std::string venv = environmentValue("VIRTUAL_ENV"); !venv.empty()) {
    const fs::path candidate = fs::path(venv) / "bin" / "python";
    if (fs::exists(candidate)) {
      choice.executable = candidate.string();
      return choice;
    }
  }
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error && !program.parent_path().empty()) {
    choice.executable = bundledInterpreterBeside(program.parent_path());
    if (!choice.executable.empty()) return choice;
  }
  if (fs::exists(TARVELO_BUILD_PYTHON)) choice.executable = TARVELO_BUILD_PYTHON;
  return choice;
}

std::string discoverPythonExecutable() { return chooseInterpreter().executable; }

PythonRuntime::PythonRuntime() {
  // numpy and other extension modules cannot be loaded into a second interpreter of the
  // same process, so one that has ended is not started again.
  if (startedRuntimes > 0 && !Py_IsInitialized())
    throw std::runtime_error(
        "The PythonRuntime of this process has ended; a second one cannot start Python again in the same "
        "process.");
  if (Py_IsInitialized()) throw std::runtime_error("The interpreter is already running");
  const InterpreterChoice choice = chooseInterpreter();
  if (!choice.warning.empty()) std::fprintf(stderr, "%s\n", choice.warning.c_str());
  executable = choice.executable;
  {
    ConfigGuard guard;
    if (!executable.empty())
      PyConfig_SetBytesString(&guard.config, &guard.config.executable, executable.c_str());
    // Nothing from the working directory or the user's own site-packages is imported, and no
    // bytecode is written beside the modules; a virtual environment still applies through
    // the executable chosen above.
    guard.config.safe_path = 1;
    guard.config.user_site_directory = 0;
    guard.config.write_bytecode = 0;
    interpreter = std::make_unique<py::scoped_interpreter>(&guard.config, 0, nullptr, false);
  }
  ++startedRuntimes;
  liveId = startedRuntimes;
  liveRuntime = this;
  runtimeThread = PyThreadState_Get();
  // pybind11 sets up its per-thread bookkeeping on first use. Set up on another thread, it would
  // keep a thread state that Python has already deleted, and that thread's next lock would crash.
  { const py::gil_scoped_acquire bookkeeping; }
  try {
    py::dict scope;
    runPythonScript(warningHook, scope);
    pythonVersion = py::module_::import("sys").attr("version").cast<std::string>();
    aseVersion = py::module_::import("ase").attr("__version__").cast<std::string>();
    ready = true;
  } catch (const py::error_already_set& error) {  // typically ase is not installed
    ready = false;
    errorMessage = "Interpreter: " + (executable.empty() ? std::string("<default>") : executable) + "\n" +
                   pythonErrorText(error);
  } catch (const std::exception& error) {
    ready = false;
    errorMessage =
        "Interpreter: " + (executable.empty() ? std::string("<default>") : executable) + "\n" + error.what();
  }
}

PythonRuntime::~PythonRuntime() {
  if (liveRuntime == this) {
    // Python can only end on the thread that holds its lock.
    restoreRuntimeLock(liveId);
    runtimeThread = nullptr;
    liveRuntime = nullptr;
    liveId = 0;
  }
}

PythonRuntime* PythonRuntime::current() { return liveRuntime; }

std::string PythonRuntime::executablePath() const {
  if (!executable.empty()) return executable;
  return py::module_::import("sys").attr("executable").cast<std::string>();
}

}  // namespace tarvelo::core
