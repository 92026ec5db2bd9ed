#pragma once

#include "tarvelo/analysis/bond_cutoffs.hpp"
#include "tarvelo/core_export.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvelo::core {

/// The most threads one analysis takes: far beyond any machine's cores, and low enough that
/// asking for absurd numbers cannot exhaust the process's threads or the machine.
inline constexpr int maxAnalysisThreads = 1024;

/// Which carbons keep a six-ring from being intact.
enum class IntactRule : std::uint8_t {
  Groups,    ///< a carbon in an oxygen functional group (epoxide, hydroxyl, carboxyl, carbonyl)
  Oxygen,    ///< a carbon bonded to any oxygen
  Pristine,  ///< a carbon that has not exactly three bonded neighbours, all of them carbon
};

/// The rule named "groups", "oxygen" or "pristine"; throws std::invalid_argument for any other name:
/// "'NAME' is not one of groups, oxygen, pristine."
TARVELO_CORE_EXPORT IntactRule intactRuleNamed(std::string_view name);
/// The rule's name, as intactRuleNamed takes it.
TARVELO_CORE_EXPORT std::string_view intactRuleName(IntactRule rule);

/// How one frame's analysis runs and what it reports beyond the ring analysis.
struct AnalysisOptions {
  int threads =
      1;  ///< threads one frame's analysis may use, 1 to maxAnalysisThreads; 1 = the calling thread only
  IntactRule intactRule = IntactRule::Groups;  ///< what makes a ring intact
  std::vector<BondCutoff> bondCutoffs{};  ///< per element pair, in place of the rule's upper distance; empty = none
  bool chemistry = false;               ///< also take the frame's chemistry census (report.chemistry)
  bool distributions = false;           ///< also count the frame's bond distributions (report.distributions)
};

}  // namespace tarvelo::core
