#pragma once

// Runs the built analyzer as users do and collects its streams and exit status.

#include "run_command.hpp"
#include "temp_dir.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace tarvelo::test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

/// Runs the analyzer with the (already quoted) arguments and environment assignments.
inline CliResult analyze(const tarvelo::test::TempDir& dir, const std::string& arguments,
                         const std::string& environment = "") {
  const std::string out = dir.file("stdout.txt");
  const std::string err = dir.file("stderr.txt");
  // In sanitizer builds the embedded interpreter's deliberate leaks at exit are not our faults.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + environment + " " + quoted(TARVELO_ANALYZER) +
                              " " + arguments + " >" + quoted(out) + " 2>" + quoted(err);
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tarvelo::test::readFile(out),
          tarvelo::test::readFile(err)};
}

/// Runs a Python script with Debian's interpreter (which has ase, numpy and pandas) in `dir`;
/// returns what it printed, or throws when it fails.
inline std::string runPython(const tarvelo::test::TempDir& dir, const std::string& script) {
  const std::string path = dir.write("script.py", script);
  const auto result = tarvelo::test::runCommand("cd " + quoted(dir.path().string()) +
                                                " && /usr/bin/python3 " + quoted(path) + " 2>&1");
  if (result.status != 0) throw std::runtime_error("Python script failed:\n" + result.output);
  return result.output;
}

}  // namespace tarvelo::test
