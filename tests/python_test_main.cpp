// Test binaries of the Python-backed library start the embedded interpreter once, here.
#include "tarvelo/python/python_runtime.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  try {
    tarvelo::core::PythonRuntime runtime;
    if (!runtime.ready) {
      std::fprintf(stderr, "%s\n", runtime.errorMessage.c_str());
      return 1;
    }
    return RUN_ALL_TESTS();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "could not start the Python interpreter: %s\n", error.what());
    return 1;
  }
}
