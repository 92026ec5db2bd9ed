// Starts a PythonRuntime in a process of its own and prints what it found, so tests can try
// interpreter choices and lifetimes that would disturb their own process.
//
//   runtime_probe                  start a runtime, print its choice
//   runtime_probe run <code>       also run the Python code, print "ran" or the error
//   runtime_probe without-runtime  use Python-backed functions before any runtime exists
//   runtime_probe after-end        use them, and a second runtime, after the first has ended
//   runtime_probe released-at-end  end the runtime while its lock is released
#include "tarvelo/ase/atoms_conversion.hpp"
#include "tarvelo/ase/cell_band_path.hpp"
#include "tarvelo/ase/trajectory_reader.hpp"
#include "tarvelo/dataset/training_set_files.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/python_object.hpp"
#include "tarvelo/python/python_runtime.hpp"
#include "tarvelo/python/released_interpreter_lock.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace core = tarvelo::core;

namespace {

/// Prints "<name>: <message>" with the message's line breaks shown as " | ".
void attempt(const char* name, const std::function<void()>& action) {
  try {
    action();
    std::printf("%s: no error\n", name);
  } catch (const std::exception& error) {
    std::string message = error.what();
    for (std::size_t at; (at = message.find('\n')) != std::string::npos;) message.replace(at, 1, " | ");
    std::printf("%s: %s\n", name, message.c_str());
  }
}

core::Structure carbonDimer() {
  core::Structure structure;
  structure.addAtom({6, {0, 0, 0}});
  structure.addAtom({6, {1.4, 0, 0}});
  return structure;
}

/// Every public way into Python, each expected to refuse with a clear error.
void usePython(const core::PythonObject& atoms) {
  attempt("callPython", [] { core::detail::callPython("Failed to probe", [] { return 0; }); });
  attempt("atomsFromStructure", [] { core::atomsFromStructure(carbonDimer()); });
  attempt("structureFromAtoms", [&] { core::structureFromAtoms(atoms); });
  attempt("computeBandPath", [] { core::computeBandPath(carbonDimer()); });
  attempt("readTrajectory", [] { core::readTrajectory("/nonexistent/frames.xyz", ""); });
  attempt("writeDatasetSplits", [&] { core::writeDatasetSplits(atoms, {0}, {}, {}, "/nonexistent/splits"); });
  attempt("ReleasedInterpreterLock", [] { core::ReleasedInterpreterLock released; });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "without-runtime") {
    usePython(core::PythonObject());
    return 0;
  }
  if (mode == "after-end") {
    core::PythonObject atoms;
    {
      core::PythonRuntime runtime;
      atoms = core::atomsFromStructure(carbonDimer());
    }
    usePython(atoms);
    attempt("second runtime", [] { core::PythonRuntime second; });
    return 0;  // `atoms` is released after its runtime ended: nothing to do, nothing to crash
  }
  if (mode == "released-at-end") {
    std::optional<core::ReleasedInterpreterLock> released;
    {
      core::PythonRuntime runtime;
      released.emplace();
      std::thread([] {
        const pybind11::gil_scoped_acquire gil;
        attempt("other thread", [] { core::detail::callPython("Failed to probe", [] { return 0; }); });
      }).join();
    }
    released.reset();
    std::printf("ended\n");
    return 0;
  }
  try {
    core::PythonRuntime runtime;
    std::printf("executable=%s\nready=%d\nerror=%s\n", runtime.executable.c_str(), runtime.ready ? 1 : 0,
                runtime.errorMessage.c_str());
    if (mode == "run" && argc > 2)
      attempt("run", [&] {
        pybind11::dict scope;
        core::detail::callPython("Failed to run", [&] { core::detail::runPythonScript(argv[2], scope); });
      });
    return 0;
  } catch (const std::exception& error) {
    std::printf("exception=%s\n", error.what());
    return 2;
  }
}
