#pragma once

#include "tarvelo/analysis/bond_distributions.hpp"

#include <cstdio>

namespace tarvelo::tools {

/// Writes the distributions as CSV: the header quantity,bin_start,bin_end,count, then one block of
/// rows per quantity (bond_length in Å, bond_angle in degrees, coordination), every bin of each
/// in order, empty ones included; bin edges with up to ten significant digits.
void writeBondDistributionsCsv(std::FILE* out, const core::BondDistributions& distributions);

}  // namespace tarvelo::tools
