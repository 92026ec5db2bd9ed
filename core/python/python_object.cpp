/*
 * Pairs a raw pointer with the id of the runtime that made it: adopt stamps the id, get and
 * isUsable compare it with the live one, and reset releases only on a match. Moves carry both and
 * empty the source, so the reference is dropped once.
 */
#include "tarvelo/python/python_object.hpp"

#include "tarvelo/python/detail/live_runtime.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <Python.h>

#include <utility>

namespace tarvelo::core {
using detail::liveRuntimeId;
using detail::pythonUnavailableReason;

PythonObject::~PythonObject() { reset(); }

PythonObject::PythonObject(PythonObject&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)), runtime_(std::exchange(other.runtime_, 0)) {}

PythonObject& PythonObject::operator=(PythonObject&& other) noexcept {
  if (this != &other) {
    // Drops the old reference before it is overwritten; without the self-check this would empty
    // the handle being moved.
    reset();
    object_ = std::exchange(other.object_, nullptr);
    runtime_ = std::exchange(other.runtime_, 0);
  }
  return *this;
}

PythonObject PythonObject::adopt(void* newReference) {
  if (const std::string reason = pythonUnavailableReason(); !reason.empty())
    detail::failIn("Could not keep a Python object", reason);
  PythonObject object;
  object.object_ = newReference;
  object.runtime_ = newReference == nullptr ? 0 : liveRuntimeId();
  return object;
}

// With no live runtime the live id is 0, which no non-null handle carries.
bool PythonObject::isUsable() const { return object_ != nullptr && runtime_ == liveRuntimeId(); }

void* PythonObject::get(const std::string& context) const {
  if (const std::string reason = pythonUnavailableReason(); !reason.empty()) detail::failIn(context, reason);
  if (object_ != nullptr && runtime_ != liveRuntimeId())
    detail::failIn(context, "The Python object belongs to a PythonRuntime that has ended.");
  return object_;
}

void PythonObject::reset() noexcept {
  // Once its runtime has ended the object was freed with the interpreter.
  if (object_ != nullptr && runtime_ == liveRuntimeId()) {
    // Takes the lock, or nests when this thread already holds it, as the decrement may run Python
    // code.
    const PyGILState_STATE state = PyGILState_Ensure();
    Py_DECREF(static_cast<PyObject*>(object_));
    PyGILState_Release(state);
  }
  object_ = nullptr;
  runtime_ = 0;
}

}  // namespace tarvelo::core
