#pragma once

#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace tarvelo::tools {

/// One analysed frame as an extended-XYZ block: species and positions, then per atom
/// functional_group (-1 none, 0 epoxide, 1 hydroxyl, 2 carboxyl, 3 carbonyl), sp2_carbon,
/// intact_rings, ring_domain (-1 none) and in_percolating_domain; per frame its index in the
/// file, the domain count, the largest domain and percolates per axis.
/// With ring statistics, a last column smallest_ring holds the size of the smallest ring each atom
/// is in (0: none up to the largest size counted). The frame's timestep and time, where its file
/// gives them, go into the comment line as timestep= and time=.
std::string annotatedXyzFrame(const core::Structure& frame, const core::RingPercolationReport& report,
                              const core::RingPercolationAtoms& atoms, std::size_t frameIndex,
                              const std::vector<std::int32_t>& smallestRing = {}, const core::FrameTime& time = {});

}  // namespace tarvelo::tools
