#pragma once

// PythonObject to and from pybind11, for the code behind the public API.

#include "tarvelo/python/python_object.hpp"

#include <pybind11/pybind11.h>

#include <string>

namespace tarvelo::core::detail {

/// A handle holding a new reference to the object.
inline PythonObject ownPythonObject(const pybind11::handle& object) {
  return PythonObject::adopt(object.inc_ref().ptr());
}

/// The object of a handle, borrowed (None for an empty handle); throws std::runtime_error
/// (context + ":\n" + reason) when no runtime is live or the object's runtime has ended.
inline pybind11::handle borrowPythonObject(const PythonObject& object, const std::string& context) {
  void* pointer = object.get(context);
  return pybind11::handle(pointer == nullptr ? Py_None : static_cast<PyObject*>(pointer));
}

}  // namespace tarvelo::core::detail
