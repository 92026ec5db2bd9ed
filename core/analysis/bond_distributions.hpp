#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Counts in bins of one width on a grid fixed by its origin: bin k covers
/// [origin + k·width, origin + (k + 1)·width). A value within a billionth of a bin below an edge
/// counts in the bin above it, so that values a computation puts on an edge (120° in graphene)
/// do not split between two bins by rounding.
struct Histogram {
  double origin = 0.0;         ///< where grid bin 0 starts
  double width = 1.0;          ///< of every bin
  std::int64_t firstBin = 0;   ///< the grid bin of counts[0]; below 0 for values under the origin
  std::vector<std::int64_t> counts;  ///< counts[k] of grid bin firstBin + k; empty = nothing counted

  /// Where the bin of counts[k] starts, in the unit of the values.
  double binStart(std::size_t k) const {
    return origin + static_cast<double>(firstBin + static_cast<std::int64_t>(k)) * width;
  }
  /// Where the bin of counts[k] ends: the start of the next.
  double binEnd(std::size_t k) const { return binStart(k + 1); }
  /// The sum of the counts.
  std::int64_t total() const;

  friend bool operator==(const Histogram&, const Histogram&) = default;
};

/// The bond-length, bond-angle and coordination distributions of carbon networks, summed over
/// the frames added.
struct BondDistributions {
  /// C–C bond lengths, Å, each bond once: 0.005 Å bins from the bond search's lower bound (0.4 Å)
  /// to its C–C cut-off (the options' C-C cut-off where they give one), and beyond where a forced
  /// bond lies outside.
  Histogram bondLengths;
  /// C–C–C angles, degrees: every pair of carbon neighbours of each carbon, periodic images
  /// included (a forced bond between atoms at one place makes none); 1° bins from 0° to 180°,
  /// 180° itself in the last.
  Histogram bondAngles;
  /// Bonds of each carbon to atoms of any element: bins of one from 0 to the highest there is.
  Histogram coordination;

  friend bool operator==(const BondDistributions&, const BondDistributions&) = default;
};

/// The distributions with every bin of their fixed ranges empty, for an analysis with the options:
/// the bond lengths up to the options' C-C cut-off, else the rule's (2·0.76·1.15 Å); one
/// coordination bin. Checks nothing and throws nothing but std::bad_alloc.
TARVELO_CORE_EXPORT BondDistributions emptyBondDistributions(const AnalysisOptions& options = {});

/// Adds the counts of `from` into `into`, widening its bins where from's reach further.
/// Throws std::runtime_error when their bins differ in origin or width.
TARVELO_CORE_EXPORT void addBondDistributions(BondDistributions& into, const BondDistributions& from);

/// The distributions of one frame's bonds: those of the ring percolation analysis with the options
/// (their bond cut-offs, the frame's forced and forbidden bonds). Throws what
/// analyzeRingPercolation(frame, options) throws.
TARVELO_CORE_EXPORT BondDistributions bondDistributions(const Structure& frame, const AnalysisOptions& options = {});

}  // namespace tarvelo::core
