#pragma once

#include "tarvelo/structure/cell.hpp"

#include <cstddef>

namespace tarvelo::core::detail {

/// Throws std::runtime_error saying that the atom's position is not a finite number.
[[noreturn]] void failNotFinitePosition(std::size_t atom);

/// Throws std::runtime_error when a lattice vector of the cell has a component that is not a
/// finite number.
void checkCellFinite(const Cell& cell);

}  // namespace tarvelo::core::detail
