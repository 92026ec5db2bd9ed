#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Bonded sp2 carbons.
struct Sp2Cluster {
  std::vector<std::int32_t> atoms;                      ///< ascending
  std::array<bool, 3> percolates{false, false, false};  ///< reaches its own image along a, b, c
};

/// The sp2 cluster percolation result of one frame.
struct Sp2ClusterReport {
  std::vector<std::int32_t> sp2Atoms;   ///< carbons in no group with at most three neighbours, ascending
  std::vector<std::int32_t> clusterOf;  ///< per atom; -1 = not an sp2 carbon; empty without atoms
  std::vector<Sp2Cluster> clusters;     ///< ordered by their smallest atom
  double sp2Fraction = 0.0;             ///< sp2 carbons / carbons; 0 without carbon
  double largestClusterFraction = 0.0;  ///< atoms of the largest cluster / sp2 carbons; 0 = no cluster
  std::int32_t largestCluster = -1;     ///< most atoms (first on a tie); -1 = none
  std::array<bool, 3> percolates{false, false, false};  ///< some cluster percolates along a, b, c
  std::array<bool, 3> periodic{false, false, false};    ///< the frame's pbc flags
};

/// Clusters of bonded sp2 carbons with their percolation. Throws std::runtime_error for frames on
/// which no bond search makes sense (see findNeighbourPairs).
TARVELO_CORE_EXPORT Sp2ClusterReport analyzeSp2Clusters(const Structure& frame);
/// analyzeSp2Clusters of every frame, in frame order; throws what it throws, for the first frame
/// that fails.
TARVELO_CORE_EXPORT std::vector<Sp2ClusterReport> analyzeSp2ClustersOfTrajectory(
    const Trajectory& trajectory);

}  // namespace tarvelo::core
