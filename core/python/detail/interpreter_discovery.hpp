#pragma once

// How PythonRuntime chooses the interpreter executable; separate so that the rules can be
// tried on directories of a test's own.

#include <filesystem>
#include <string>

namespace tarvelo::core::detail {

struct InterpreterChoice {
  std::string executable;  ///< chosen interpreter; empty = Python's own defaults
  std::string warning;     ///< one line for standard error about a candidate passed over; empty = none
};

/// Tries TARVELO_PYTHON, VIRTUAL_ENV/bin/python, the interpreter beside the program and the
/// interpreter the library was built against, in that order.
InterpreterChoice chooseInterpreter();

/// <programDirectory>/../lib/tarvelo/python/bin/python3 (canonical when possible) when it exists
/// and nobody but the user or root can change the directories that hold it; otherwise empty.
std::string bundledInterpreterBeside(const std::filesystem::path& programDirectory);

/// A regular executable file named python... (as given or once symbolic links are resolved).
bool looksLikePythonInterpreter(const std::filesystem::path& path);

}  // namespace tarvelo::core::detail
