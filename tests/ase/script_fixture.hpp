#pragma once

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <pybind11/pybind11.h>

#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;

/// Runs a fixture script and returns the Atoms object it leaves in "atoms".
inline pybind11::object atomsFromScript(const std::string& script) {
  pybind11::dict scope;
  core::detail::runPythonScript(script, scope);
  return scope["atoms"];
}

/// The fixture's atoms, converted the way every ase-backed operation converts them.
inline Structure structureFromScript(const std::string& script) {
  return core::detail::structureFromAtoms(atomsFromScript(script));
}

}  // namespace tarvelo::test
