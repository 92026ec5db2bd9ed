#pragma once

// An owned Python reference that users can hold without Python headers.

#include <memory>

namespace tarvelo::core {

struct PythonRuntime;

/// Drops the reference while the interpreter that made it is still running; once that
/// interpreter is gone the object went with it, so there is nothing left to release.
struct PythonReferenceRelease {
  const PythonRuntime* runtime = nullptr;  ///< the runtime the object lives in
  void operator()(void* object) const noexcept;
};

/// One strong reference to a Python object (a PyObject*); null = no object.
using PythonReference = std::unique_ptr<void, PythonReferenceRelease>;

}  // namespace tarvelo::core
