#include "tarvelo/python/python_runtime.hpp"

#include "tarvelo/python/detail/interpreter_discovery.hpp"
#include "tarvelo/python/detail/live_runtime.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <pybind11/embed.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace py = pybind11;

namespace tarvelo::core {
using detail::chooseInterpreter;
using detail::InterpreterChoice;
using detail::pythonErrorText;
using detail::runPythonScript;

namespace {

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

std::string discoverPythonExecutable() { return chooseInterpreter().executable; }

PythonRuntime::PythonRuntime() {
  // numpy and other extension modules cannot be loaded into a second interpreter of the
  // same process, so one that has ended is not started again.
  if (detail::startedRuntimes() > 0 && !Py_IsInitialized())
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
  detail::markRuntimeStarted(*this);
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

PythonRuntime::~PythonRuntime() { detail::markRuntimeEnded(*this); }

PythonRuntime* PythonRuntime::current() { return detail::liveRuntime(); }

std::string PythonRuntime::executablePath() const {
  if (!executable.empty()) return executable;
  return py::module_::import("sys").attr("executable").cast<std::string>();
}

}  // namespace tarvelo::core
