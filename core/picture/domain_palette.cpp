/*
 * Turns a colour index into "#rrggbb" text: emphasised domains read a fixed table, the others get
 * a computed hue and lightness that pass through fromHsl and then hex. No state is kept, so
 * drawing and legend agree on an index's colour.
 */
#include "tarvelo/picture/detail/domain_palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace tarvelo::core::detail {

namespace {

std::string hex(double r, double g, double b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "#";
  for (double channel : {r, g, b}) {
    // Clamping keeps v within 0 to 255, so both digit lookups stay inside the table; 0.72 gives
    // 184, written b8.
    const int v = static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
    out += digits[v / 16];
    out += digits[v % 16];
  }
  return out;
}

std::string fromHsl(double hue, double saturation, double lightness) {
  const double c = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
  const double h = hue / 60.0;
  const double x = c * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = c, g = x;
  } else if (h < 2) {
    r = x, g = c;
  } else if (h < 3) {
    g = c, b = x;
  } else if (h < 4) {
    g = x, b = c;
  } else if (h < 5) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  // Shifts the channels so that their highest and lowest average to the lightness: for 0.72 and
  // saturation 0.62, c is 0.347 and m 0.546.
  const double m = lightness - c / 2.0;
  return hex(r + m, g + m, b + m);
}

}  // namespace

std::string emphasisColour(std::size_t index) {
  // Saturated, mutually distinct hues; none is grey, the colour of rings that are not intact.
  static constexpr std::array<std::string_view, 8> colours{"#1f5fbf", "#d62728", "#2ca02c", "#8e44ad",
                                                           "#e67e00", "#8c564b", "#d6338a", "#0f9aa8"};
  return std::string(colours[index % colours.size()]);
}

std::string minorColour(std::size_t index) {
  // Index 12 gives 1650.1, so 210.1°, which the shift below turns into 250.1°.
  double hue = std::fmod(static_cast<double>(index % minorColourCount) * 137.50776405, 360.0);
  // Away from the blue of the largest domain (about 215°), which must stand out.
  if (hue > 195.0 && hue < 235.0) hue = std::fmod(hue + 40.0, 360.0);
  static constexpr double lightness[3] = {0.72, 0.62, 0.80};
  return fromHsl(hue, 0.62, lightness[index % 3]);
}

}  // namespace tarvelo::core::detail
