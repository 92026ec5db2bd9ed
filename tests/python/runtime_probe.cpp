// Starts a PythonRuntime in a process of its own and prints what it found, so tests can
// try interpreter choices that would disturb their own process.
#include "tarvelo/python/python_runtime.hpp"

#include <cstdio>
#include <exception>

int main() {
  try {
    tarvelo::core::PythonRuntime runtime;
    std::printf("executable=%s\nready=%d\nerror=%s\n", runtime.executable.c_str(), runtime.ready ? 1 : 0,
                runtime.errorMessage.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::printf("exception=%s\n", error.what());
    return 2;
  }
}
