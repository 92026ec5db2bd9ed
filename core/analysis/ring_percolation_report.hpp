#pragma once

#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/analysis/chemistry_census.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvelo::core {

/// One six-membered carbon ring of a frame.
struct RingEntry {
  std::array<std::int32_t, 6> atoms{};  ///< atom indices, as the ring finder lists them
  bool intact = false;                  ///< no atom of the ring breaks it under the intact rule
  std::int32_t domain = -1;             ///< index into the report's domains; -1 when not intact
};

/// A connected set of intact rings (rings sharing atoms).
struct RingDomain {
  std::vector<std::int32_t> rings;                      ///< indices into the report's rings, ascending
  std::array<bool, 3> percolates{false, false, false};  ///< reaches its own image along a, b, c
};

/// The ring percolation result of one frame.
struct RingPercolationReport {
  std::vector<RingEntry> rings;     ///< ascending canonical key
  std::vector<RingDomain> domains;  ///< ordered by their smallest ring index
  double intactFraction = 0.0;      ///< intact rings / rings; 0 without rings
  double sp2Fraction = 0.0;         ///< carbons in no group / carbons; 0 without carbon
  std::int32_t largestDomain = -1;  ///< the domain with most rings (first on a tie); -1 = none
  std::array<bool, 3> percolates{false, false, false};  ///< some domain percolates along a, b, c
  std::array<bool, 3> periodic{false, false, false};    ///< the frame's pbc flags
  std::optional<ChemistryCensus> chemistry;             ///< only when the analysis was asked for it
  std::optional<BondDistributions> distributions;       ///< only when the analysis was asked for them
};

}  // namespace tarvelo::core
