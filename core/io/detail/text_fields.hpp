#pragma once

// Field splitting and number conversion with Python's rules (str.split, float, int), so that
// the native readers accept and refuse the same text as ASE's readers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core::detail {

/// ASCII whitespace as Python's str.split() and str.strip() see it.
constexpr bool isPythonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
         (c >= '\x1c' && c <= '\x1f');
}

std::string_view strip(std::string_view text);

/// Replaces `fields` by the whitespace-separated fields of the line.
void splitFields(std::string_view line, std::vector<std::string_view>& fields);

/// Python's float() of one field: decimal or exponent forms, a sign, "inf", "infinity", "nan"
/// in any case, underscores between digits. False when Python would refuse the text.
bool parseFloat(std::string_view text, double& value);

/// Python's int() of one field: a sign, decimal digits, underscores between digits. A value
/// beyond the 64-bit range is clamped to it. False when Python would refuse the text.
bool parseInt(std::string_view text, std::int64_t& value);

/// The text quoted for a message, cut to a readable length.
std::string quoted(std::string_view text);

}  // namespace tarvelo::core::detail
