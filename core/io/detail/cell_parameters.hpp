#pragma once

#include "tarvelo/structure/cell.hpp"

#include <optional>

namespace tarvelo::core::detail {

/// The lattice vectors of cell lengths (Å) and angles (degrees) as ASE's cellpar_to_cell lays
/// them out: a along x, b in the xy plane; an angle within 1.4e-14 of 90 has a cosine of exactly
/// 0. Periodic along all three axes. Empty when the angles describe no cell.
std::optional<Cell> cellFromParameters(double a, double b, double c, double alpha, double beta, double gamma);

}  // namespace tarvelo::core::detail
