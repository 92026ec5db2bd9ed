/*
 * Checks how Python failures reach C++ callers and how script text is prepared before it runs.
 * callPython puts its context in front of a Python error and hands back the callable's result
 * otherwise; runPythonScript runs code in a dict that carries values both ways. The tests build
 * Python objects directly, so an interpreter must already be running.
 */
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::callPython;
using tarvelo::core::detail::runPythonScript;
namespace {

TEST(CallPython, PythonErrorsGetTheContext) {
  try {
    callPython("Failed to read 'x.xyz'", [] { py::module_::import("no_such_module_here"); });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    // rfind with position 0 is a prefix test, so text after the expected part is allowed.
    EXPECT_EQ(message.rfind(
                  "Failed to read 'x.xyz':\nModuleNotFoundError: No module named 'no_such_module_here'", 0),
              0u)
        << message;
  }
  EXPECT_EQ(callPython("unused", [] { return py::module_::import("math").attr("floor")(2.5).cast<int>(); }),
            2);
}

TEST(CallPython, PythonErrorsKeepTheirTextWithoutTheTraceback) {
  try {
    callPython("Failed to read 'x.xyz'", [] {
      py::dict scope;
      runPythonScript("def parse():\n    raise ValueError('line 3: expected 2 numbers')\nparse()\n", scope);
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to read 'x.xyz':\nValueError: line 3: expected 2 numbers");
  }
}

// A failed cast is a C++ exception of pybind11, not a Python error. EXPECT_THROW names
// py::cast_error because a plain std::runtime_error with the context added would not match it.
TEST(CallPython, ConversionErrorsPassThrough) {
  EXPECT_THROW(callPython("context", [] { return py::str("text").cast<int>(); }), py::cast_error);
}

TEST(RunPythonScript, IndentedScriptsAreDedented) {
  py::dict scope;
  scope["x"] = 20;
  // The newline right after the opening parenthesis is what makes this script eligible for
  // dedenting.
  runPythonScript(R"(
    result = {"doubled": x * 2}
    if x > 10:
        result["big"] = True
  )",
                  scope);
  const py::dict result = scope["result"];
  EXPECT_EQ(result["doubled"].cast<int>(), 40);
  EXPECT_TRUE(result.contains("big"));
  EXPECT_FALSE(result.contains("missing"));
}

TEST(RunPythonScript, ScriptsNotStartingWithNewlineRunUnchanged) {
  py::dict scope;
  runPythonScript("y = 3\nz = y + 1\n", scope);
  EXPECT_EQ(scope["z"].cast<int>(), 4);
  // Indented text that does not begin with a newline is not dedented, so it is a syntax error.
  EXPECT_THROW(callPython("script", [&] { runPythonScript("  w = 1\n  v = 2\n", scope); }),
               std::runtime_error);
}

}  // namespace
}  // namespace tarvelo::test
