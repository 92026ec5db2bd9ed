/*
 * Splits comma-separated text into views of the caller's characters, which must outlive the
 * fields.
 */
#include "tarvelo/io/detail/comma_fields.hpp"

namespace tarvelo::core::detail {

std::string_view withoutSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> commaFields(std::string_view text) {
  std::vector<std::string_view> fields;
  // "C, O,H" gives "C", "O" and "H".
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1))
    fields.push_back(withoutSpaces(text.substr(0, comma)));
  // The rest is added even when empty, so "C," gives "C" and an empty field.
  fields.push_back(withoutSpaces(text));
  return fields;
}

}  // namespace tarvelo::core::detail
