#pragma once

#include "tarvelo/core_export.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvelo::core {

/// One row of the element table.
struct Element {
  const char* symbol;                 ///< "X" for the placeholder row 0
  float covalentRadius;               ///< Å
  std::array<std::uint8_t, 3> color;  ///< red, green, blue
};

/// Rows 0..118 of the table, indexed by atomic number; row 0 stands for every unknown element.
inline constexpr int elementCount = 119;

/// The row of Z, or row 0 ("X") for Z outside 1..118.
TARVELO_CORE_EXPORT const Element& elementOf(std::int32_t atomicNumber);
/// Mass in u; 0 for Z = 0 and for Z outside 0..118.
TARVELO_CORE_EXPORT double atomicMass(std::int32_t atomicNumber);
/// Case-insensitive symbol lookup ("cl", "CL" → 17); 0 for an unknown or empty symbol.
TARVELO_CORE_EXPORT std::int32_t atomicNumberOf(std::string_view symbol);
/// The element a user names by its symbol, spelt as the table spells it ("C", "Cl"; not "cl",
/// and not "X", which is none). Throws std::invalid_argument: "'X' is not an element symbol."
TARVELO_CORE_EXPORT std::int32_t elementOfSymbol(std::string_view symbol);
/// The element a user names by its atomic number: a whole number from 1 to 118, or 0 (no element,
/// ASE's "X") where `orNone`. Throws std::invalid_argument naming the value: "2.5 is not a whole
/// number, so it is no atomic number." or "999 is not the atomic number of an element, 1 to 118."
TARVELO_CORE_EXPORT std::int32_t elementOfNumber(double number, bool orNone);

}  // namespace tarvelo::core
