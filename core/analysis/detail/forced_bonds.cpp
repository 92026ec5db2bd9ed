/*
 * Picks the periodic image of a forced bond's second atom that lies nearest the first, and screens
 * stored bonds by index.
 */
#include "tarvelo/analysis/detail/forced_bonds.hpp"

#include <cmath>

namespace tarvelo::core::detail {

Vec3 forcedTranslation(const Structure& structure, bool periodic, std::int32_t a, std::int32_t b,
                       LatticeShift& shift) {
  shift = {};
  if (!periodic) return {};
  const Cell& cell = structure.cell;
  const Vec3 f = cell.cartesianToFractional(structure.atoms[static_cast<std::size_t>(b)].position -
                                            structure.atoms[static_cast<std::size_t>(a)].position);
  // With f.x = 0.7 on a periodic axis, rounding gives 1, so the shift is -1 and the remaining
  // difference -0.3; a non-periodic axis keeps 0.
  const Vec3 nearest{cell.pbc[0] ? std::round(f.x) : 0.0, cell.pbc[1] ? std::round(f.y) : 0.0,
                     cell.pbc[2] ? std::round(f.z) : 0.0};
  if (nearest.x == 0.0 && nearest.y == 0.0 && nearest.z == 0.0) return {};
  shift = {-static_cast<std::int64_t>(nearest.x), -static_cast<std::int64_t>(nearest.y),
           -static_cast<std::int64_t>(nearest.z)};
  return -cell.fractionalToCartesian(nearest);
}

bool validForcedBond(const AtomPair& bond, std::size_t n) {
  const auto count = static_cast<std::int32_t>(n);
  // For n = 3, indices 0 to 2 pass, while -1, 3 or two equal indices are rejected.
  return bond.first >= 0 && bond.second >= 0 && bond.first < count && bond.second < count &&
         bond.first != bond.second;
}

}  // namespace tarvelo::core::detail
