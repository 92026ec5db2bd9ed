#include "tarvelo/picture/detail/domain_palette.hpp"

#include <array>
#include <string_view>

namespace tarvelo::core::detail {

// Paul Tol's colour-blind-safe schemes: the largest domain blue and the other percolating ones
// orange (his "vibrant"), the other domains in five of his light colours; none is the grey of rings
// with a group carbon, nor a colour the outlines of other ring sizes take.
std::string emphasisColour(std::size_t index) { return index == 0 ? "#0077bb" : "#ee7733"; }

std::string minorColour(std::size_t index) {
  static constexpr std::array<std::string_view, minorColourCount> colours{"#99ddff", "#44bb99", "#eedd88",
                                                                          "#ffaabb", "#bbcc33"};
  return std::string(colours[index % minorColourCount]);
}

}  // namespace tarvelo::core::detail
