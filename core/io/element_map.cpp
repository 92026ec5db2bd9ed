/*
 * Turns comma-separated user text into a vector in which index t holds the atomic number of type t
 * + 1. The list form numbers the types by position; the map form places each entry by its written
 * type and then looks for gaps. Both look symbols up through elementNumber.
 */
#include "tarvelo/io/element_map.hpp"

#include "tarvelo/io/detail/comma_fields.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace tarvelo::core {
namespace {

// Changes the exception type, so that a bad symbol reaches callers as the same std::runtime_error
// as a malformed entry.
std::int32_t elementNumber(std::string_view symbol) {
  try {
    return elementOfSymbol(symbol);
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(error.what());
  }
}

}  // namespace

std::vector<std::int32_t> parseElementList(const std::string& text) {
  std::vector<std::int32_t> numbers;
  for (const std::string_view part : detail::commaFields(text)) numbers.push_back(elementNumber(part));
  return numbers;
}

std::vector<std::int32_t> parseTypeMap(const std::string& text) {
  std::vector<std::int32_t> numbers;
  for (const std::string_view entry : detail::commaFields(text)) {
    const std::size_t equals = entry.find('=');
    const std::string_view typeText =
        equals == std::string_view::npos ? entry : detail::withoutSpaces(entry.substr(0, equals));
    int type = 0;
    const auto [end, error] = std::from_chars(typeText.data(), typeText.data() + typeText.size(), type);
    // from_chars stops at the first character it cannot use: "1x=C" gives 1 but leaves end short
    // of the text.
    if (equals == std::string_view::npos || error != std::errc() ||
        end != typeText.data() + typeText.size() || type < 1 || type > 100000)
      throw std::runtime_error("'" + std::string(entry) + "' is not of the form TYPE=ELEMENT, e.g. 1=C.");
    const std::int32_t number = elementNumber(detail::withoutSpaces(entry.substr(equals + 1)));
    // A 0 marks a type not given yet: "3=H" first makes 0, 0, 1, and later entries fill the rest.
    if (static_cast<std::size_t>(type) > numbers.size()) numbers.resize(static_cast<std::size_t>(type), 0);
    if (numbers[static_cast<std::size_t>(type) - 1] != 0)
      throw std::runtime_error("Type " + std::to_string(type) + " is given twice.");
    numbers[static_cast<std::size_t>(type) - 1] = number;
  }
  for (std::size_t t = 0; t < numbers.size(); ++t)
    if (numbers[t] == 0) throw std::runtime_error("Type " + std::to_string(t + 1) + " has no element.");
  return numbers;
}

}  // namespace tarvelo::core
