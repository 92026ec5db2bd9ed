/*
 * Turns the periodicity and cell that a user types into flags and lattice vectors, and words the
 * warning for flags that overrule a file's. Cell text is split and parsed into numbers first, then
 * handed to cellOfParameters, which holds the checks on count, lengths and angles, so callers with
 * numbers of their own meet the same rules. Bad input throws std::invalid_argument.
 */
#include "tarvelo/io/frame_overrides.hpp"

#include "tarvelo/io/detail/cell_parameters.hpp"
#include "tarvelo/io/detail/comma_fields.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tarvelo::core {
namespace {

// Changes ASCII letters only, whatever the locale.
std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string flagsText(const std::array<bool, 3>& flags) {
  return std::string(flags[0] ? "T" : "F") + "," + (flags[1] ? "T" : "F") + "," + (flags[2] ? "T" : "F");
}

}  // namespace

std::array<bool, 3> parsePeriodicity(std::string_view text) {
  const std::vector<std::string_view> parts = detail::commaFields(text);
  if (parts.size() != 3)
    throw std::invalid_argument("'" + std::string(text) + "' is not three flags such as T,T,F.");
  std::array<bool, 3> flags{};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string flag = lowercase(parts[k]);
    if (flag == "t" || flag == "true" || flag == "1")
      flags[k] = true;
    else if (flag == "f" || flag == "false" || flag == "0")
      flags[k] = false;
    else
      throw std::invalid_argument("'" + std::string(parts[k]) + "' is not a flag (T or F).");
  }
  return flags;
}

Cell cellOfParameters(const std::vector<double>& parameters) {
  if (parameters.size() != 3 && parameters.size() != 6)
    throw std::invalid_argument("A cell is three lengths, or three lengths and three angles, not " +
                                std::to_string(parameters.size()) + " numbers.");
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too; isfinite then catches infinity. Both can arrive from text, as from_chars accepts "nan"
  // and "inf".
  for (std::size_t k = 0; k < 3; ++k)
    if (!(parameters[k] > 0.0) || !std::isfinite(parameters[k]))
      throw std::invalid_argument("The cell's lengths must be positive and finite.");
  const double alpha = parameters.size() == 6 ? parameters[3] : 90.0;
  const double beta = parameters.size() == 6 ? parameters[4] : 90.0;
  const double gamma = parameters.size() == 6 ? parameters[5] : 90.0;
  for (double angle : {alpha, beta, gamma})
    if (!(angle > 0.0 && angle < 180.0))
      throw std::invalid_argument("The cell's angles must lie between 0 and 180 degrees.");
  const std::optional<Cell> cell =
      detail::cellFromParameters(parameters[0], parameters[1], parameters[2], alpha, beta, gamma);
  // Angles that each pass the range check may still not fit together: with 30, 30 and 120 the
  // third exceeds the sum of the others, and 60, 60, 120 lies flat and has no volume.
  if (!cell || !cell->hasVolume()) throw std::invalid_argument("The cell's angles describe no cell.");
  return *cell;
}

Cell parseCellParameters(std::string_view text) {
  std::vector<double> numbers;
  for (const std::string_view part : detail::commaFields(text)) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole field must be used up, so "20A" is refused although from_chars reads 20 from it.
    if (part.empty() || error != std::errc() || end != part.data() + part.size())
      throw std::invalid_argument("'" + std::string(part) + "' is not a number.");
    numbers.push_back(value);
  }
  return cellOfParameters(numbers);
}

std::string periodicityOverrideWarning(const PeriodicityOverride& override, const std::string& path,
                                       std::string_view option) {
  return "the periodicity " + flagsText(override.given) + " of " + std::string(option) + " stands for the flags " +
         flagsText(override.file) + " that '" + path + "' gives, from frame " + std::to_string(override.frame) + " on";
}

}  // namespace tarvelo::core
