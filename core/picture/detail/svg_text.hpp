#pragma once

#include <string>
#include <string_view>

namespace tarvelo::core::detail::svg {

/// Appends the integer in the C locale's form (no grouping, whatever the global locale is).
void appendInteger(std::string& out, long long value);
/// Appends the value with the given number of decimals, '.' as separator, no "-0".
void appendFixed(std::string& out, double value, int decimals);
std::string fixed(double value, int decimals);
/// Appends the text with &, <, >, " and ' escaped for XML text and attribute values.
void appendEscaped(std::string& out, std::string_view text);
/// Appends the start of a picture of width × height px: the XML declaration, the <svg> element with
/// its font, and a white background. The caller closes the element.
void appendPrologue(std::string& out, double width, double height);
/// Appends a <text> element at (x, y), one decimal each; `attributes` starts with a space
/// when given, and `body` is already escaped.
void appendText(std::string& out, double x, double y, const std::string& attributes, const std::string& body);

}  // namespace tarvelo::core::detail::svg
