#pragma once

#include <string>

namespace tarvelo::tools {

// The temporary files and directories of this process's outputs, so that a signal that ends the
// run can remove them. Process-wide by necessity: a signal knows nothing else.

/// Notes a temporary file or directory (its files are noted one by one).
void noteStagedPath(const std::string& path);
/// Forgets it again, once it was renamed or removed.
void forgetStagedPath(const std::string& path);

/// From here on SIGINT, SIGTERM and SIGHUP remove every noted path (files first, then the
/// directories) and then end the process by the same signal, so that its status still says which
/// signal it was; SIGPIPE is ignored, so that a closed output is a write error. Call once, before
/// any other thread starts: they inherit the blocked signals, which one thread of its own waits for.
void removeStagedPathsOnSignals();

}  // namespace tarvelo::tools
