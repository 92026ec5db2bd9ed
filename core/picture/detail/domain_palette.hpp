#pragma once

#include <cstddef>
#include <string>

namespace tarvelo::core::detail {

/// Strong colours for the emphasised domains (largest and percolating), "#rrggbb"; cycles.
std::string emphasisColour(std::size_t index);
/// Number of light colours the other domains share.
inline constexpr std::size_t minorColourCount = 24;
/// Light colours for the other domains: hues a golden angle apart at three lightnesses, so that
/// neighbouring indices differ in hue and in lightness; index below minorColourCount.
std::string minorColour(std::size_t index);

}  // namespace tarvelo::core::detail
