#pragma once

#include "tarvelo/python_export.hpp"

#include <memory>
#include <string>

namespace pybind11 {
class scoped_interpreter;
}

namespace tarvelo::core {

/// The one embedded Python interpreter of the process, alive from construction to destruction.
///
/// The interpreter executable is chosen from TARVELO_PYTHON (when it names a Python
/// interpreter; otherwise one warning line on standard error), VIRTUAL_ENV/bin/python, an
/// interpreter installed beside the program (only in directories that nobody but the user or
/// root can change), then /usr/bin/python3. The interpreter imports nothing from the working
/// directory or the user's site-packages and writes no bytecode. Each Python warning is written
/// to standard error as one line "warning: <message>".
///
/// Every Python-backed operation runs on the thread that created the runtime, while it lives,
/// or on another thread while a ReleasedInterpreterLock lets it take the interpreter lock;
/// without a live runtime they throw std::runtime_error. Python cannot be started twice in one
/// process: a runtime created after the first has ended throws std::runtime_error.
struct TARVELO_PYTHON_EXPORT PythonRuntime {
  std::string executable;  ///< chosen interpreter; empty = Python's own defaults
  std::unique_ptr<pybind11::scoped_interpreter> interpreter;  ///< the running interpreter
  bool ready = false;         ///< the version probe (sys and ase) succeeded
  std::string aseVersion;     ///< ase.__version__
  std::string pythonVersion;  ///< sys.version
  std::string errorMessage;   ///< why the probe failed; empty when ready

  /// Chooses and starts the interpreter; throws std::runtime_error when it cannot start, when
  /// another runtime is live, or when one has ended in this process.
  PythonRuntime();
  /// Ends the interpreter, taking back its lock first where a ReleasedInterpreterLock is out.
  ~PythonRuntime();
  PythonRuntime(const PythonRuntime&) = delete;
  PythonRuntime& operator=(const PythonRuntime&) = delete;

  /// The live runtime, or null.
  static PythonRuntime* current();
  /// The chosen executable, or sys.executable when none was chosen.
  std::string executablePath() const;
};

/// The interpreter executable that PythonRuntime would choose now; empty when none exists.
TARVELO_PYTHON_EXPORT std::string discoverPythonExecutable();

}  // namespace tarvelo::core
