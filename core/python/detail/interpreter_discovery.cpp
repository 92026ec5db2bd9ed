/*
 * Picks the Python executable to run by trying sources in a fixed order: the TARVELO_PYTHON
 * variable, an active virtual environment, an interpreter bundled beside the program, then a path
 * fixed at build time. The first hit ends the search, so reordering the steps changes which one
 * wins. If nothing is found, the executable stays empty.
 */
#include "tarvelo/python/detail/interpreter_discovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace tarvelo::core {
using detail::bundledInterpreterBeside;
using detail::InterpreterChoice;
using detail::looksLikePythonInterpreter;

namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

/// Nobody but the user or root can replace what the directory holds.
bool isTrustedDirectory(const fs::path& directory, bool allowSticky) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) return false;
  // Mode 0755 passes here; 1777 gets through below only with allowSticky.
  if ((status.st_mode & S_IWOTH) == 0) return true;
  // In a sticky directory such as /tmp others may add entries but not replace ours.
  return allowSticky && (status.st_mode & S_ISVTX) != 0;
}

}  // namespace

bool detail::looksLikePythonInterpreter(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || ::access(path.c_str(), X_OK) != 0) return false;
  const auto named = [](const fs::path& file) { return file.filename().string().starts_with("python"); };
  // The name as given is tried first, so a link called python3 passes whatever its target is
  // called; a link called py passes only if its target's name starts with "python".
  if (named(path)) return true;
  const fs::path resolved = fs::canonical(path, error);
  return !error && named(resolved);
}

std::string detail::bundledInterpreterBeside(const fs::path& programDirectory) {
  std::error_code error;
  // The ".." stays in the path: /opt/t/bin gives /opt/t/bin/../lib/tarvelo/python/bin until
  // canonical() folds it.
  const fs::path prefix = programDirectory / "..";
  const fs::path bin = prefix / "lib" / "tarvelo" / "python" / "bin";
  const fs::path candidate = bin / "python3";
  if (!fs::exists(candidate, error)) return {};
  // Anyone who can change one of these directories could plant an interpreter or a .pth file.
  if (!isTrustedDirectory(prefix, true)) return {};
  // Below the prefix a sticky bit no longer excuses write access for others; one such directory
  // rejects the bundle.
  for (const fs::path& directory :
       {prefix / "lib", prefix / "lib" / "tarvelo", prefix / "lib" / "tarvelo" / "python", bin})
    if (!isTrustedDirectory(directory, false)) return {};
  const fs::path canonical = fs::canonical(candidate, error);
  return error ? candidate.string() : canonical.string();
}

InterpreterChoice detail::chooseInterpreter() {
  InterpreterChoice choice;
  if (const std::string path = environmentValue("TARVELO_PYTHON"); !path.empty() && fs::exists(path)) {
    if (looksLikePythonInterpreter(path)) {
      choice.executable = path;
      return choice;
    }
    // No return here: the search goes on and the warning travels with the later choice. A path
    // that does not exist is passed over without a warning.
    choice.warning = "warning: TARVELO_PYTHON='" + path + "' is not a Python interpreter; it is ignored.";
  }
  if (const std::string venv = environmentValue("VIRTUAL_ENV"); !venv.empty()) {
    const fs::path candidate = fs::path(venv) / "bin" / "python";
    if (fs::exists(candidate)) {
      choice.executable = candidate.string();
      return choice;
    }
  }
  std::error_code error;
  // On Linux this link names the running binary, whatever the working directory or argv[0].
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error && !program.parent_path().empty()) {
    choice.executable = bundledInterpreterBeside(program.parent_path());
    if (!choice.executable.empty()) return choice;
  }
  if (fs::exists(TARVELO_BUILD_PYTHON)) choice.executable = TARVELO_BUILD_PYTHON;
  return choice;
}

}  // namespace tarvelo::core
