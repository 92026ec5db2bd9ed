/*
 * Prints the Python interpreter the library discovers, or a fallback text for an empty path.
 */
#include <tarvelo/python/python_runtime.hpp>

#include <cstdio>

int main() {
  const std::string executable = tarvelo::core::discoverPythonExecutable();
  std::printf("interpreter %s\n", executable.empty() ? "(Python's defaults)" : executable.c_str());
  return 0;
}
