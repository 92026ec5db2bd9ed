#pragma once

#include <string>

namespace tarvelo::core::detail::svg {

/// 1, 2 or 5 times a power of ten, near span / 6; at least 1 for whole numbers.
double tickStep(double span, bool whole);
/// Appends "x y", one decimal each.
void appendPoint(std::string& out, double x, double y);
/// Appends a straight <path> from (x1, y1) to (x2, y2); `attributes` starts with a space.
void appendLine(std::string& out, double x1, double y1, double x2, double y2, const char* attributes);

}  // namespace tarvelo::core::detail::svg
