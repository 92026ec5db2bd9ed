#pragma once

#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/core_export.hpp"

#include <string>

namespace tarvelo::core {

/// What a distribution chart shows beyond the histograms.
struct DistributionChartOptions {
  std::string title;  ///< above the panels, e.g. the trajectory's file; empty = none
};

/// SVG chart of the bond distributions: three panels one above the other, C–C bond lengths (Å),
/// C–C–C bond angles (degrees) and carbon coordination, each a bar per bin over the bins' range,
/// with axes, ticks and labels; a panel without counts says so.
TARVELO_CORE_EXPORT std::string bondDistributionsSvg(const BondDistributions& distributions,
                                                     const DistributionChartOptions& options = {});

}  // namespace tarvelo::core
