/*
 * Rejects unusable option values before a build, throwing a message that quotes the offending
 * number. The first failed check ends the call, so one problem is reported at a time. The
 * placement mode is not consulted, so a bad value fails even when the chosen mode would ignore it.
 */
#include "tarvelo/grapheneoxide/graphene_oxide_options.hpp"

#include "tarvelo/grapheneoxide/functional_group_geometry.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace tarvelo::core {
namespace {

std::string numberText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
  // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
  return std::string(text, result.ptr);
}

void checkRange(const std::string& what, double value, double high) {
  // Also false for a value that is not a number.
  if (!(value >= 0.0 && value <= high))
    detail::fail("The " + what + " of " + numberText(value) + " is not a share from 0 to " +
                 numberText(high) + ".");
}

// Sets no bounds, because the builder gives out-of-range values of these fields a meaning: a
// weight of 0 or less leaves its kind unused.
void checkNumber(const std::string& what, double value) {
  if (std::isnan(value)) detail::fail("The " + what + " is not a number.");
}

}  // namespace

void checkGrapheneOxideOptions(const GrapheneOxideOptions& options) {
  // Negated so that NaN, which fails every comparison, is rejected too.
  if (!(options.vacuum >= 0.0))
    detail::fail("The vacuum margin of " + numberText(options.vacuum) +
                 " Å is not a length of at least 0 Å.");
  if (options.repeatsA < 1 || options.repeatsB < 1)
    detail::fail("The sheet needs at least one repeat along each axis, not " +
                 std::to_string(options.repeatsA) + " by " + std::to_string(options.repeatsB) + ".");
  for (std::uint8_t kind = 0; kind < 4; ++kind) {
    checkRange(std::string(functionalGroupName(kind)) + " coverage", options.kindCoverage[kind], 1.0);
    checkNumber(std::string(functionalGroupName(kind)) + " ratio weight", options.ratioWeights[kind]);
  }
  checkNumber("target C/O ratio", options.targetRatio);
  checkRange("basal oxygen share", options.basalOxygenShare, 1.0);
  // The bound is inclusive: 0.5 passes, 0.6 throws.
  checkRange("basal coverage", options.basalCoverage, 0.5);
  checkNumber("rim coverage", options.rimCoverage);
  checkRange("rim carboxyl share", options.rimCarboxylShare, 1.0);
  checkRange("basal hydroxyl share", options.basalHydroxylShare, 1.0);
}

}  // namespace tarvelo::core
