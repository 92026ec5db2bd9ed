#pragma once

#include "tarvelo/analysis/bond_cutoffs.hpp"
#include "tarvelo/structure/detail/bond_factor.hpp"

#include <span>

namespace tarvelo::core::detail {

/// The bond rule of the analyses: 0.4 Å < distance < (r_i + r_j)·bondRadiusFactor.
inline constexpr double minimumBondLengthSquared = 0.16;  ///< Å², (0.4 Å)² as the search compares it

/// When two atoms are bonded by distance: above 0.4 Å and below (r_i + r_j)·radiusFactor, or below
/// the cut-off of their pair of elements where one is given.
struct BondRule {
  double radiusFactor = bondRadiusFactor;
  std::span<const BondCutoff> cutoffs;  ///< checked already (checkBondCutoffs); empty = the radii everywhere

  // A factor alone is the whole rule of most callers.
  BondRule(double factor, std::span<const BondCutoff> pairCutoffs = {})  // NOLINT(google-explicit-constructor)
      : radiusFactor(factor), cutoffs(pairCutoffs) {}
};

}  // namespace tarvelo::core::detail
