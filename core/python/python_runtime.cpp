#include "tarvelo/python/python_runtime.hpp"

#include <pybind11/embed.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace tarvelo::core {
namespace {

PythonRuntime* liveRuntime = nullptr;

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

/// An interpreter shipped with the program, at <program dir>/../lib/tarvelo/python/bin/python3.
std::string bundledInterpreter() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || program.parent_path().empty()) return {};
  const fs::path candidate = program.parent_path() / ".." / "lib" / "tarvelo" / "python" / "bin" / "python3";
  if (!fs::exists(candidate, error)) return {};
  const fs::path canonical = fs::canonical(candidate, error);
  return error ? candidate.string() : canonical.string();
}

/// Releases the configuration whichever way start-up ends.
struct ConfigGuard {
  PyConfig config;
  ConfigGuard() { PyConfig_InitPythonConfig(&config); }
  ~ConfigGuard() { PyConfig_Clear(&config); }
  ConfigGuard(const ConfigGuard&) = delete;
  ConfigGuard& operator=(const ConfigGuard&) = delete;
};

}  // namespace

std::string discoverPythonExecutable() {
  if (const std::string path = environmentValue("TARVELO_PYTHON"); !path.empty() && fs::exists(path))
    return path;
  if (const std::string venv = environmentValue("VIRTUAL_ENV"); !venv.empty()) {
    const fs::path candidate = fs::path(venv) / "bin" / "python";
    if (fs::exists(candidate)) return candidate.string();
  }
  if (std::string bundled = bundledInterpreter(); !bundled.empty()) return bundled;
  if (fs::exists("/usr/bin/python3")) return "/usr/bin/python3";
  return {};
}

PythonRuntime::PythonRuntime() : executable(discoverPythonExecutable()) {
  {
    ConfigGuard guard;
    if (!executable.empty())
      PyConfig_SetBytesString(&guard.config, &guard.config.executable, executable.c_str());
    interpreter = std::make_unique<py::scoped_interpreter>(&guard.config);
  }
  try {
    pythonVersion = py::module_::import("sys").attr("version").cast<std::string>();
    aseVersion = py::module_::import("ase").attr("__version__").cast<std::string>();
    ready = true;
  } catch (const std::exception& error) {  // typically ase is not installed
    ready = false;
    errorMessage =
        "Interpreter: " + (executable.empty() ? std::string("<default>") : executable) + "\n" + error.what();
  }
  liveRuntime = this;
}

PythonRuntime::~PythonRuntime() {
  if (liveRuntime == this) liveRuntime = nullptr;
}

PythonRuntime* PythonRuntime::current() { return liveRuntime; }

std::string PythonRuntime::executablePath() const {
  if (!executable.empty()) return executable;
  return py::module_::import("sys").attr("executable").cast<std::string>();
}

}  // namespace tarvelo::core
