#pragma once

#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo::tools {

/// What the input file says of a frame, so that its annotation overlays the input in OVITO and
/// ase gui: timestep= and time= in the comment line, the cell's corner as Origin= with the
/// positions in the file's own coordinates, and an id column.
struct FrameInFile {
  core::FrameTime time;
  std::optional<core::CellOrigin> cellOrigin;  ///< empty = the cell at 0, positions as read
  std::vector<std::int64_t> atomIds;           ///< one per atom; empty = no id column
};

/// One analysed frame as an extended-XYZ block: species and positions, then per atom
/// functional_group (-1 none, 0 epoxide, 1 hydroxyl, 2 carboxyl, 3 carbonyl), sp2_carbon,
/// intact_rings, ring_domain (-1 none) and in_percolating_domain; per frame its index in the
/// file, the domain count, the largest domain and percolates per axis.
/// With ring statistics, a column smallest_ring holds the size of the smallest ring each atom is
/// in (0: none up to the largest size counted), and with the defects of the rings (a kind code per
/// atom, see RingDefectKind) a column defect the kind of the defect each atom is in (0: none).
std::string annotatedXyzFrame(const core::Structure& frame, const core::RingPercolationReport& report,
                              const core::RingPercolationAtoms& atoms, std::size_t frameIndex,
                              const std::vector<std::int32_t>& smallestRing = {},
                              const FrameInFile& inFile = {}, const std::vector<std::uint8_t>& defects = {});

}  // namespace tarvelo::tools
