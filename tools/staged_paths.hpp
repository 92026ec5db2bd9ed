#pragma once

#include <mutex>
#include <string>

namespace tarvelo::tools {

// The temporary files and directories of this process's outputs, so that a signal that ends the
// run can remove them. Process-wide by necessity: a signal knows nothing else.

/// Notes a temporary file or directory (its files are noted one by one).
void noteStagedPath(const std::string& path);
/// Forgets it again, once it was renamed or removed.
void forgetStagedPath(const std::string& path);

/// Holds off the removal while held, so that what is made and noted, or finished and put in
/// place, under it is removed whole or not at all, never half made: a file made but not yet
/// noted would outlive the run, and a directory removed under a writer would fail its write.
/// noteStagedPath and forgetStagedPath may be called while holding it.
std::unique_lock<std::recursive_mutex> holdStagedPaths();

/// From here on every signal whose default ends the process and that comes from outside it
/// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, ...; not the faults a thread
/// raises itself, such as SIGSEGV) removes every noted path (files first, then the directories)
/// and then ends the process by the same signal, so that its status still says which signal it
/// was. SIGPIPE and SIGXFSZ are ignored, so that a closed output or a file-size limit is a write
/// error with its message. Call once, before any other thread starts: they inherit the blocked
/// signals, which one thread of its own waits for.
void removeStagedPathsOnSignals();

}  // namespace tarvelo::tools
