/*
 * Releases a held Python reference, provided its own runtime is still the current one.
 */
#include "tarvelo/dataset/python_reference.hpp"

#include "tarvelo/python/python_runtime.hpp"

#include <Python.h>

namespace tarvelo::core {

void PythonReferenceRelease::operator()(void* object) const noexcept {
  if (object == nullptr || !Py_IsInitialized() || PythonRuntime::current() != runtime) return;
  // Py_DECREF needs the GIL, which the releasing thread may not hold.
  const PyGILState_STATE state = PyGILState_Ensure();
  Py_DECREF(static_cast<PyObject*>(object));
  PyGILState_Release(state);
}

}  // namespace tarvelo::core
