/*
 * Declares the functions that each add one group of bindings to the Python module object passed to
 * them.
 */
#pragma once

#include <pybind11/pybind11.h>

namespace tarvelo::python_module {

void bindAnalysis(pybind11::module_& m);
void bindFrames(pybind11::module_& m);
void bindPdbx(pybind11::module_& m);
void bindGrapheneOxide(pybind11::module_& m);
void bindKPath(pybind11::module_& m);
void bindRingStatistics(pybind11::module_& m);
void bindDistributions(pybind11::module_& m);

}  // namespace tarvelo::python_module
