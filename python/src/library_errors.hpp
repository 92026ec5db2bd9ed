#pragma once

// The library throws std::runtime_error with full-sentence messages, most of them a core::Error of
// some kind; here they become the Python exception that says what kind of failure it was, with
// the message unchanged.

#include "tarvelo/structure/errors.hpp"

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

/// The Python exception of a library error's kind: FileNotFoundError for a file that does not
/// exist, OSError for one that cannot be read or holds what its format does not allow, ValueError
/// for an argument out of range or a frame that cannot be analysed; `other` for the rest.
inline PyObject* pythonTypeOf(core::ErrorKind kind, PyObject* other) {
  switch (kind) {
    case core::ErrorKind::FileNotFound: return PyExc_FileNotFoundError;
    case core::ErrorKind::File:
    case core::ErrorKind::Format:
    case core::ErrorKind::UnsupportedFeature: return PyExc_OSError;
    case core::ErrorKind::Usage:
    case core::ErrorKind::Analysis: return PyExc_ValueError;
    case core::ErrorKind::Other: break;
  }
  return other;
}

/// Runs f; a library error it throws is raised as the Python exception of its kind, another
/// std::runtime_error as `other`. Call with the GIL held; f may release it.
template <class F>
decltype(auto) raisingByKind(PyObject* other, F&& f) {
  try {
    return f();
  } catch (const pybind11::builtin_exception&) {
    throw;
  } catch (const pybind11::error_already_set&) {
    throw;
  } catch (const std::runtime_error& error) {
    raisePython(pythonTypeOf(core::errorKindOf(error), other), error.what());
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
