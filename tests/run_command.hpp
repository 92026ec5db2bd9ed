#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarvelo::test {

struct CommandResult {
  int status = -1;     ///< exit status; -1 when the command could not run or did not exit normally
  std::string output;  ///< what it wrote to standard output
};

/// Runs a shell command and collects its standard output.
inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tarvelo::test
