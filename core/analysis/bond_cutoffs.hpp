#pragma once

#include "tarvelo/core_export.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core {

/// The largest upper bond distance a pair of elements may be given: no covalent bond is longer.
inline constexpr double maxBondCutoff = 4.0;  // Å

/// The upper bond distance of one pair of elements, in place of the bonding rule's
/// (r_i + r_j)·1.15; the lower bound of 0.4 Å and the frame's forced and forbidden bonds stay.
struct BondCutoff {
  std::int32_t first = 0;   ///< atomic number, at most second
  std::int32_t second = 0;  ///< atomic number
  double distance = 0.0;    ///< Å: bonded when 0.4 Å < distance < this
};

/// The cut-off of a pair written "C-C" (element symbols, either order). Throws
/// std::invalid_argument for a symbol that names no element, or a distance that is not a positive
/// number of at most maxBondCutoff.
TARVELO_CORE_EXPORT BondCutoff bondCutoff(std::string_view pair, double distance);

/// Cut-offs written "C-C=1.85" or "C-C=1.85,C-O=1.6". Throws std::invalid_argument as bondCutoff
/// does, for an entry not written PAIR=DISTANCE, and for a pair given twice.
TARVELO_CORE_EXPORT std::vector<BondCutoff> parseBondCutoffs(std::string_view text);

/// Appends the cut-off; throws std::invalid_argument when its pair is in the list already.
TARVELO_CORE_EXPORT void addBondCutoff(std::vector<BondCutoff>& cutoffs, const BondCutoff& cutoff);

/// Throws std::invalid_argument for a list that bondCutoff and addBondCutoff would not have made:
/// the check of cut-offs filled in by hand.
TARVELO_CORE_EXPORT void checkBondCutoffs(const std::vector<BondCutoff>& cutoffs);

/// The pair as it is written, "C-O".
TARVELO_CORE_EXPORT std::string bondCutoffPair(const BondCutoff& cutoff);

}  // namespace tarvelo::core
