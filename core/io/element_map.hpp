#pragma once

#include "tarvelo/core_export.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The element map of LAMMPS atom types as users write it, for every front end alike.

namespace tarvelo::core {

/// Atomic numbers of LAMMPS atom types 1, 2, ... from "C,O,H" (elements in type order).
/// Throws std::runtime_error naming a symbol that is not an element.
TARVELO_CORE_EXPORT std::vector<std::int32_t> parseElementList(const std::string& text);

/// The same map written per type, "1=C,2=O,3=H", in any order. Throws std::runtime_error naming
/// a bad entry, a type given twice, or a type below the largest one that has no element.
TARVELO_CORE_EXPORT std::vector<std::int32_t> parseTypeMap(const std::string& text);

}  // namespace tarvelo::core
