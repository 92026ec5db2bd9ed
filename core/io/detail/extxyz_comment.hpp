#pragma once

#include "tarvelo/io/detail/line_reader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core::detail {

/// One column group of an extended-XYZ Properties value, e.g. "pos:R:3".
struct ExtxyzProperty {
  std::string name;
  char type = 'R';  ///< R real, I integer, S string, L logical
  int columns = 1;
};

/// What the comment line of an extended-XYZ frame says about the frame, by ASE's rules.
struct ExtxyzComment {
  std::optional<std::array<double, 9>> lattice;  ///< cell rows a, b, c one after the other
  std::optional<std::array<bool, 3>> pbc;        ///< absent = ASE's default
  std::vector<ExtxyzProperty> properties;        ///< "species:S:1:pos:R:3" when not given
  std::optional<double> time;                    ///< a number under the key time or Time
};

/// Parses the comment line (the line after the atom count) as ASE's key_val_str_to_dict does.
/// Throws std::runtime_error where ASE fails and UnsupportedFeature where ASE would read
/// something the native reader does not reproduce. `atomCount` lines follow, which must hold the
/// property columns.
ExtxyzComment parseExtxyzComment(std::string_view line, const LineReader& lines, std::int64_t atomCount);

}  // namespace tarvelo::core::detail
