#pragma once

// The one way Python-backed operations call Python: check that a runtime is live, run the
// body, and turn a Python error into std::runtime_error(context + ":\n" + Python error text).
// pybind11's own conversion errors pass through unchanged.

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <utility>

namespace tarvelo::core::detail {

/// Throws std::runtime_error(context + ":\n" + reason) unless a PythonRuntime is live.
void requirePythonRuntime(const std::string& context);

/// The Python error's type and message, without pybind11's "At:" lines of traceback.
std::string pythonErrorText(const pybind11::error_already_set& error);

[[noreturn]] void throwPythonError(const std::string& context, const pybind11::error_already_set& error);

template <typename Body>
decltype(auto) callPython(const std::string& context, Body&& body) {
  requirePythonRuntime(context);
  try {
    return std::forward<Body>(body)();
  } catch (const pybind11::error_already_set& error) {
    throwPythonError(context, error);
  }
}

/// Runs the script with the dict as its globals and locals. A script that starts with a
/// newline is dedented first, so scripts may be indented like the code around them.
void runPythonScript(std::string_view script, const pybind11::dict& scope);

/// A path as Python's file functions take it: bytes that are not UTF-8 survive as os.fsdecode
/// makes them, so every file name that exists can be opened.
pybind11::object pythonPath(const std::string& path);

}  // namespace tarvelo::core::detail
