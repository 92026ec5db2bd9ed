#pragma once

#include <memory>
#include <string>

namespace pybind11 {
class scoped_interpreter;
}

namespace tarvelo::core {

/// The one embedded Python interpreter of the process, alive from construction to destruction.
///
/// The interpreter executable is chosen from TARVELO_PYTHON, VIRTUAL_ENV/bin/python, an
/// interpreter installed beside the program, then /usr/bin/python3. Every Python-backed
/// operation runs on the thread that created the runtime, while it lives.
struct PythonRuntime {
  std::string executable;  ///< chosen interpreter; empty = Python's own defaults
  std::unique_ptr<pybind11::scoped_interpreter> interpreter;
  bool ready = false;         ///< the version probe (sys and ase) succeeded
  std::string aseVersion;     ///< ase.__version__
  std::string pythonVersion;  ///< sys.version
  std::string errorMessage;   ///< why the probe failed; empty when ready

  /// Chooses and starts the interpreter; throws std::runtime_error when it cannot start.
  PythonRuntime();
  ~PythonRuntime();
  PythonRuntime(const PythonRuntime&) = delete;
  PythonRuntime& operator=(const PythonRuntime&) = delete;

  /// The live runtime, or null.
  static PythonRuntime* current();
  /// The chosen executable, or sys.executable when none was chosen.
  std::string executablePath() const;
};

/// The interpreter executable that PythonRuntime would choose now; empty when none exists.
std::string discoverPythonExecutable();

}  // namespace tarvelo::core
