#pragma once

namespace tarvelo::core::detail {

/// The bonding rule's factor on the covalent radii: atoms closer than (r_i + r_j)·1.15 are bonded.
/// Its one home, for the analyses' bond rule and for the flat-cell completion, which must leave
/// room for the longest bond.
inline constexpr double bondRadiusFactor = 1.15;

}  // namespace tarvelo::core::detail
