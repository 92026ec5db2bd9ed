#pragma once

// A Python object that users can hold without Python headers.

#include "tarvelo/python_export.hpp"

#include <cstdint>
#include <string>

namespace tarvelo::core {

/// One strong reference to a Python object, tied to the PythonRuntime that made it; empty = no
/// object. The reference is dropped while that runtime still runs. Once the runtime has ended the
/// object went with its interpreter: the handle then has nothing to release and refuses to be used.
class TARVELO_PYTHON_EXPORT PythonObject {
 public:
  PythonObject() = default;
  ~PythonObject();
  PythonObject(PythonObject&& other) noexcept;
  PythonObject& operator=(PythonObject&& other) noexcept;
  PythonObject(const PythonObject&) = delete;
  PythonObject& operator=(const PythonObject&) = delete;

  /// Takes over one strong reference (a PyObject*) made by the live runtime; null gives an empty
  /// handle. Throws std::runtime_error when no PythonRuntime is live.
  static PythonObject adopt(void* newReference);

  explicit operator bool() const { return object_ != nullptr; }
  /// True when the handle holds an object and the runtime that made it is still live.
  bool isUsable() const;
  /// The PyObject*, borrowed; null for an empty handle. Throws std::runtime_error
  /// (context + ":\n" + reason) when the runtime that made the object has ended.
  void* get(const std::string& context) const;

 private:
  void reset() noexcept;

  void* object_ = nullptr;
  std::uint64_t runtime_ = 0;  ///< PythonRuntime::id of the runtime the object lives in
};

}  // namespace tarvelo::core
