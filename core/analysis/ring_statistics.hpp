#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvelo::core {

/// The largest ring size findShortestPathRings accepts: the work per atom grows steeply with it.
inline constexpr int maximumRingSize = 24;

/// The shortest-path rings of a carbon network, sizes 3 to maxSize.
///
/// A ring (King 1967, Franzblau 1991) is a cycle of bonded carbons in which, for every pair of its
/// atoms, the shorter way round the cycle is a shortest path between them in the whole network.
/// The network is the infinite periodic one: a cycle must close with zero net lattice translation
/// (one that wraps around the cell is no ring), and a ring is counted once however many of its
/// translated copies there are. In a cell smaller than a ring, the ring holds several images of one
/// atom, and that atom appears as often in its atom list.
///
/// Rings are ordered by size, then by their atoms written from the smallest index towards the
/// smaller of its two ring neighbours (the lexicographically smallest of the ways to write it);
/// rings with the same atom list, which only tiny cells have, follow the lattice shifts of their
/// atoms relative to the first.
struct RingStatistics {
  int maxSize = 12;                  ///< the largest ring size searched for
  std::vector<std::int64_t> counts;  ///< counts[size - 3]: rings of each size 3..maxSize
  /// Every ring's atoms in ring order, one ring after the other: ring r holds
  /// ringAtoms[ringOffsets[r], ringOffsets[r + 1]).
  std::vector<std::int32_t> ringAtoms;
  std::vector<std::size_t> ringOffsets{0};  ///< where each ring starts in ringAtoms, and one past the last
  /// Per entry of ringAtoms the lattice shift of that image of the atom relative to the ring's
  /// first atom, kept only when some two carbons are bonded more than once (a cell a few bonds
  /// across): only then do a ring's atoms alone not say which bonds it runs along. Empty otherwise.
  std::vector<LatticeShift> ringShifts;
  /// atomRingCounts[size - 3][a]: the rings of that size atom a is in, an atom that a ring holds
  /// several images of counted once per image; empty for a size no ring has.
  std::vector<std::vector<std::int32_t>> atomRingCounts;

  /// The number of rings, of every size.
  std::size_t ringCount() const { return ringOffsets.size() - 1; }
  /// The atoms of ring r, in ring order.
  std::span<const std::int32_t> ring(std::size_t r) const {
    return {ringAtoms.data() + ringOffsets[r], ringAtoms.data() + ringOffsets[r + 1]};
  }
  /// The number of atoms of ring r.
  int ringSize(std::size_t r) const { return static_cast<int>(ringOffsets[r + 1] - ringOffsets[r]); }
  /// The rings of the size (3..maxSize) that the atom is in.
  std::int32_t ringsOfAtom(std::size_t atom, int size) const {
    const std::vector<std::int32_t>& column = atomRingCounts[static_cast<std::size_t>(size - 3)];
    return column.empty() ? 0 : column[atom];
  }
};

/// The rings of the frame's carbon–carbon bonds (the bonds of the ring percolation analysis, with
/// its forced and forbidden bonds), on up to options.threads threads; the result does not depend on
/// the thread count. Throws std::runtime_error when maxSize is outside 3..maximumRingSize, when
/// options.threads is below 1, for frames on which no bond search makes sense (see
/// findNeighbourPairs), when a bond joins atoms more than 16384 cells apart, and when the network is
/// so densely bonded that its rings could not be listed in reasonable time and memory; throws
/// std::invalid_argument for bond cut-offs that checkBondCutoffs refuses.
TARVELO_CORE_EXPORT RingStatistics findShortestPathRings(const Structure& frame, int maxSize = 12,
                                                         const AnalysisOptions& options = {});

/// The same on a given carbon graph; atoms are the graph's indices. Throws std::runtime_error when
/// maxSize is outside 3..maximumRingSize, when an edge joins atoms more than 16384 cells apart, and when the network is too densely bonded, as above.
TARVELO_CORE_EXPORT RingStatistics findShortestPathRings(const CarbonGraph& graph, int maxSize = 12);

}  // namespace tarvelo::core
