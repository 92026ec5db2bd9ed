/*
 * Maps a flake index to the carbon count, edge carbon count, name and formula of a hexagonal
 * flake. Every function clamps the index through clampFlakeIndex, so an index outside the series
 * gives the values of its nearest end rather than an error, and the results for one index agree
 * with each other.
 */
#include "tarvelo/grapheneoxide/nanoflake_series.hpp"

#include <algorithm>
#include <array>

namespace tarvelo::core {

std::int32_t clampFlakeIndex(std::int32_t m) { return std::clamp(m, 1, 12); }

std::int32_t flakeCarbonCount(std::int32_t m) {
  const std::int32_t k = clampFlakeIndex(m);
  // The clamp bounds the product too: the largest result is 6 * 12 * 12 = 864.
  return 6 * k * k;
}

std::int32_t flakeEdgeCarbonCount(std::int32_t m) { return 6 * clampFlakeIndex(m); }

const char* flakeName(std::int32_t m) {
  static constexpr std::array<const char*, 12> names{"benzene",
                                                     "coronene",
                                                     "circumcoronene",
                                                     "dicircumcoronene",
                                                     "tricircumcoronene",
                                                     "tetracircumcoronene",
                                                     "pentacircumcoronene",
                                                     "hexacircumcoronene",
                                                     "heptacircumcoronene",
                                                     "octacircumcoronene",
                                                     "nonacircumcoronene",
                                                     "decacircumcoronene"};
  // The clamped index minus one stays within 0 to 11, so -5 yields the first name and 40 the last.
  return names[static_cast<std::size_t>(clampFlakeIndex(m) - 1)];
}

std::string flakeFormula(std::int32_t m) {
  std::string formula = "C";
  formula += std::to_string(flakeCarbonCount(m));
  formula += 'H';
  formula += std::to_string(flakeEdgeCarbonCount(m));
  return formula;
}

}  // namespace tarvelo::core
