#include "bindings.hpp"

PYBIND11_MODULE(_native, m) {
  m.doc() = "Compiled part of tarvelo; use the functions of the tarvelo package instead.";
  m.attr("__version__") = TARVELO_VERSION;
  using namespace tarvelo::python_module;
  bindAnalysis(m);
  bindFrames(m);
  bindPdbx(m);
  bindGrapheneOxide(m);
  bindKPath(m);
  bindRingStatistics(m);
  bindDistributions(m);
}
