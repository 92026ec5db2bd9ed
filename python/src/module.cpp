#include "bindings.hpp"
#include "library_errors.hpp"

PYBIND11_MODULE(_native, m) {
  m.doc() = "Compiled part of tarvelo; use the functions of the tarvelo package instead.";
  m.attr("__version__") = TARVELO_VERSION;
  using namespace tarvelo::python_module;
  // A library error that no binding raised in its own terms is still raised by its kind.
  pybind11::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const tarvelo::core::Error& error) {
      PyErr_SetString(pythonTypeOf(error.kind(), PyExc_RuntimeError), error.what());
    }
  });
  bindAnalysis(m);
  bindFrames(m);
  bindPdbx(m);
  bindGrapheneOxide(m);
  bindKPath(m);
  bindRingStatistics(m);
  bindDistributions(m);
}
