#pragma once

#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvelo::bench {

/// The floor the analysis is measured against: a minimal cell-list pass that bins the atoms into
/// cells of at least the cutoff and counts the pairs closer than it, each once, with the minimum
/// image along the periodic axes. Only for an orthorhombic cell (the benchmark sheets'), with at
/// least three cells along each periodic axis. Its buffers stay warm from one call to the next.
class BareCellList {
 public:
  std::size_t countPairs(const core::Structure& structure, double cutoff);

 private:
  std::vector<std::uint32_t> cellStart_;
  std::vector<std::uint32_t> cellOf_;
  std::vector<std::uint32_t> next_;
  std::vector<core::Vec3> wrapped_;  ///< positions in the cell's box (from its low corner)
  std::vector<core::Vec3> sorted_;   ///< the same in cell order
};

}  // namespace tarvelo::bench
