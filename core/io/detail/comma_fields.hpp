#pragma once

#include <string_view>
#include <vector>

namespace tarvelo::core::detail {

/// The text without the spaces before and after it.
std::string_view withoutSpaces(std::string_view text);

/// The fields of a list written with commas ("C, O,H"), each without the spaces around it; one
/// empty field for empty text.
std::vector<std::string_view> commaFields(std::string_view text);

}  // namespace tarvelo::core::detail
