#pragma once

#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/structure/structure.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core::detail {

/// The frame's carbon networks (ring atoms joined by the bonds of their rings), each made whole
/// across the periodic boundaries: every atom at the image nearest the neighbour it was reached
/// from. A sheet split by the cell's face is one network at one height; a tube wider than half the
/// cell stays round.
struct CarbonNetworks {
  std::size_t count = 0;                    ///< networks, numbered in the order of their lowest atom
  std::vector<std::int32_t> networkOfAtom;  ///< each atom's network; -1 for an atom in no ring
  std::vector<Vec3> whole;                  ///< ring atoms made whole, Å; every other atom as read
  std::vector<std::size_t> atomCount;       ///< atoms of each network
  /// Periodic frame: each network's least and greatest fractional coordinate along a, b and c of
  /// its whole atoms; without a periodic cell, Cartesian x, y and z.
  std::vector<std::array<double, 3>> low, high;
  bool periodic = false;             ///< the cell has a volume and some pbc flag
  std::array<Vec3, 3> reciprocal{};  ///< periodic: the rows of the inverse cell
};

/// The networks of the report's six-rings and of `otherRings` (each a cycle of atoms in ring
/// order). Rings naming atoms outside the frame are passed over (the picture's layout refuses them).
CarbonNetworks carbonNetworks(const Structure& frame, const RingPercolationReport& report,
                              const std::vector<std::vector<std::int32_t>>& otherRings = {});

}  // namespace tarvelo::core::detail
