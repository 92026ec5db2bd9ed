#pragma once

// The library throws std::runtime_error with full-sentence messages; here they become the
// Python exception that says what kind of failure it was, with the message unchanged.

#include <pybind11/pybind11.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarvelo::python_module {

[[noreturn]] inline void raisePython(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw pybind11::error_already_set();
}

/// Runs f; a std::runtime_error it throws is raised as `type` (a Python exception class).
/// Call with the GIL held; f may release it.
template <class F>
decltype(auto) raisingAs(PyObject* type, F&& f) {
  try {
    return f();
  } catch (const pybind11::builtin_exception&) {
    throw;
  } catch (const std::runtime_error& error) {
    raisePython(type, error.what());
  }
}

/// raisingAs OSError, or FileNotFoundError when the path does not exist (for reading).
template <class F>
decltype(auto) raisingFileError(const std::string& path, F&& f) {
  try {
    return f();
  } catch (const pybind11::builtin_exception&) {
    throw;
  } catch (const std::runtime_error& error) {
    std::error_code ignored;
    raisePython(std::filesystem::exists(path, ignored) ? PyExc_OSError : PyExc_FileNotFoundError,
                error.what());
  }
}

}  // namespace tarvelo::python_module
