#pragma once

#include <cstddef>
#include <string>

namespace tarvelo::core::detail {

/// Strong colours of the emphasised domains, "#rrggbb": index 0 the largest domain, every other
/// index the other percolating domains (one colour, as the legend names it).
std::string emphasisColour(std::size_t index);
/// Number of light colours the other domains share: neighbouring domains take different ones.
inline constexpr std::size_t minorColourCount = 5;
/// Light colours for the other domains; index below minorColourCount.
std::string minorColour(std::size_t index);

}  // namespace tarvelo::core::detail
