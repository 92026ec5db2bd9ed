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
  /// An empty handle.
  PythonObject() = default;
  /// Drops the reference while its runtime is live (taking the interpreter lock for it).
  ~PythonObject();
  /// Takes over the reference; `other` is left empty.
  PythonObject(PythonObject&& other) noexcept;
  /// Drops the reference held, then takes over other's; `other` is left empty.
  PythonObject& operator=(PythonObject&& other) noexcept;
  PythonObject(const PythonObject&) = delete;
  PythonObject& operator=(const PythonObject&) = delete;

  /// Takes over one strong reference (a PyObject*) made by the live runtime; null gives an empty
  /// handle. Throws std::runtime_error when no PythonRuntime is live.
  static PythonObject adopt(void* newReference);

  /// True when the handle holds an object, usable or not.
  explicit operator bool() const { return object_ != nullptr; }
  /// True when the handle holds an object and the runtime that made it is still live.
  bool isUsable() const;
  /// The PyObject*, borrowed; null for an empty handle. Throws std::runtime_error
  /// (context + ":\n" + reason) when no PythonRuntime is live and when the runtime that made the
  /// object has ended.
  void* get(const std::string& context) const;

 private:
  void reset() noexcept;

  void* object_ = nullptr;
  std::uint64_t runtime_ = 0;  ///< PythonRuntime::id of the runtime the object lives in
};

}  // namespace tarvelo::core
