/*
 * Picks round tick distances and appends points and straight lines as SVG path text to the
 * caller's string.
 */
#include "tarvelo/picture/detail/chart_axes.hpp"

#include "tarvelo/picture/detail/svg_text.hpp"

#include <algorithm>
#include <cmath>

namespace tarvelo::core::detail::svg {

double tickStep(double span, bool whole) {
  const double raw = whole ? std::max(span / 6.0, 1.0) : span / 6.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The first candidate not below raw wins: span 100 gives raw 16.7, power 10 and step 20. A raw
  // above 5 * power falls through to the next power of ten.
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw) return m * power;
  return 10.0 * power;
}

void appendPoint(std::string& out, double x, double y) {
  appendFixed(out, x, 1);
  out += ' ';
  appendFixed(out, y, 1);
}

void appendLine(std::string& out, double x1, double y1, double x2, double y2, const char* attributes) {
  out += "<path d=\"M";
  appendPoint(out, x1, y1);
  out += 'L';
  appendPoint(out, x2, y2);
  out += '"';
  out += attributes;
  out += "/>\n";
}

}  // namespace tarvelo::core::detail::svg
