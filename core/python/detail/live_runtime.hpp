#pragma once

// Which PythonRuntime is live, for the checks that keep Python calls away from an interpreter
// that is not running.

#include <cstdint>
#include <string>

namespace tarvelo::core {
struct PythonRuntime;
}  // namespace tarvelo::core

namespace tarvelo::core::detail {

/// The id of the live PythonRuntime (1 for the first of the process), 0 when none is live.
std::uint64_t liveRuntimeId();

/// Why Python cannot be used now (a full sentence), or empty when a PythonRuntime is live.
std::string pythonUnavailableReason();

/// Releases the interpreter lock held by the thread that started the live runtime and returns
/// the runtime's id. Throws std::runtime_error without a live runtime, or when the calling thread
/// is not that thread holding the lock.
std::uint64_t releaseRuntimeLock();

/// Takes the lock back for the runtime's thread, unless runtime `id` has ended (its end took the
/// lock back already) or the lock is not released.
void restoreRuntimeLock(std::uint64_t id) noexcept;

/// Makes `runtime`, whose interpreter has just started on this thread, the live one.
void markRuntimeStarted(PythonRuntime& runtime);

/// Ends `runtime`'s time as the live one, taking the lock back first; nothing when it is not live.
void markRuntimeEnded(PythonRuntime& runtime) noexcept;

/// The live PythonRuntime; null when none is live.
PythonRuntime* liveRuntime();

/// PythonRuntimes started in this process so far, live or ended.
std::uint64_t startedRuntimes();

}  // namespace tarvelo::core::detail
