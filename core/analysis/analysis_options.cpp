/*
 * Converts the rule for intact rings to and from its name and refuses option values outside the
 * accepted ranges. Parsing compares the input with what the naming function returns, so the
 * accepted spellings live in one switch.
 */
#include "tarvelo/analysis/analysis_options.hpp"

#include "tarvelo/analysis/detail/analysis_checks.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <stdexcept>
#include <string>

namespace tarvelo::core {

IntactRule intactRuleNamed(std::string_view name) {
  // A new rule must join this list too, or its name is refused although intactRuleName knows it.
  for (const IntactRule rule : {IntactRule::Groups, IntactRule::Oxygen, IntactRule::Pristine})
    if (name == intactRuleName(rule)) return rule;
  throw std::invalid_argument(std::string("'").append(name).append("' is not one of groups, oxygen, pristine."));
}

std::string_view intactRuleName(IntactRule rule) {
  switch (rule) {
    case IntactRule::Oxygen: return "oxygen";
    case IntactRule::Pristine: return "pristine";
    case IntactRule::Groups: break;
  }
  // Groups and any value outside the enum end here.
  return "groups";
}

}  // namespace tarvelo::core

namespace tarvelo::core::detail {

void checkAnalysisOptions(const AnalysisOptions& options) {
  if (options.threads < 1)
    fail("The analysis needs at least one thread, not " + std::to_string(options.threads) + ".");
  if (options.threads > maxAnalysisThreads)
    fail("The analysis takes at most " + std::to_string(maxAnalysisThreads) + " threads, not " +
         std::to_string(options.threads) + ".");
  checkBondCutoffs(options.bondCutoffs);
}

}  // namespace tarvelo::core::detail
