#include "tarvelo/python/detail/live_runtime.hpp"

#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <pybind11/pybind11.h>

#include <utility>

namespace tarvelo::core {
using detail::requirePythonRuntime;

namespace {

PythonRuntime* live = nullptr;
std::uint64_t liveId = 0;
std::uint64_t started = 0;
// The thread state of the thread that started the live runtime, and the same while a
// ReleasedInterpreterLock has released its lock (null otherwise).
PyThreadState* runtimeThread = nullptr;
PyThreadState* releasedThread = nullptr;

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
  if (live != nullptr && Py_IsInitialized()) return {};
  if (started > 0)
    return "The PythonRuntime of this process has ended, and Python cannot run again in the same process.";
  return "No Python interpreter is running. A PythonRuntime must be created first.";
}

void detail::markRuntimeStarted(PythonRuntime& runtime) {
  ++started;
  liveId = started;
  live = &runtime;
  runtimeThread = PyThreadState_Get();
}

void detail::markRuntimeEnded(PythonRuntime& runtime) noexcept {
  if (live != &runtime) return;
  // Python can only end on the thread that holds its lock.
  restoreRuntimeLock(liveId);
  runtimeThread = nullptr;
  live = nullptr;
  liveId = 0;
}

PythonRuntime* detail::liveRuntime() { return live; }

std::uint64_t detail::startedRuntimes() { return started; }

}  // namespace tarvelo::core
