#pragma once

// Writing reference labels onto ASE Atoms objects, shared by the dataset operations.

#include <pybind11/pybind11.h>

#include <string>

namespace tarvelo::core::detail {

/// `atoms.info`, or a dictionary copy of it when it is not a dictionary.
pybind11::dict infoOf(const pybind11::handle& atoms);

/// Stores the forces as the per-atom array `key`, replacing an array already there (files
/// read by ASE often carry one), which `new_array` alone would refuse.
void storeForces(const pybind11::handle& atoms, const std::string& key, const pybind11::handle& forces);

}  // namespace tarvelo::core::detail
