#pragma once

// Which PythonRuntime is live, for the checks that keep Python calls away from an interpreter
// that is not running.

#include <cstdint>
#include <string>

namespace tarvelo::core {

/// The id of the live PythonRuntime (1 for the first of the process), 0 when none is live.
std::uint64_t liveRuntimeId();

/// Why Python cannot be used now (a full sentence), or empty when a PythonRuntime is live.
std::string pythonUnavailableReason();

}  // namespace tarvelo::core
