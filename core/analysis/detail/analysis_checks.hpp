#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/detail/bond_rule.hpp"

namespace tarvelo::core::detail {

/// Throws std::runtime_error for a thread count outside 1..maxAnalysisThreads and
/// std::invalid_argument for bond cut-offs that checkBondCutoffs refuses.
void checkAnalysisOptions(const AnalysisOptions& options);

/// The bond rule of an analysis with these options.
inline BondRule bondRuleOf(const AnalysisOptions& options) { return {bondRadiusFactor, options.bondCutoffs}; }

}  // namespace tarvelo::core::detail
