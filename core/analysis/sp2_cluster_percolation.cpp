/*
 * Finds the sp2 carbons of a frame and groups those bonded to one another into clusters, noting
 * the periodic directions in which each cluster percolates. One bond network feeds group
 * detection, the coordination test and the joining of clusters. Working arrays follow the
 * network's internal atom order, while the report uses the frame's input order, so indices are
 * translated in between. A trajectory is handled frame by frame, with cluster numbers independent
 * between frames.
 */
#include "tarvelo/analysis/sp2_cluster_percolation.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/group_detection.hpp"
#include "tarvelo/analysis/detail/image_components.hpp"

namespace tarvelo::core {
using detail::BondNetwork;
using detail::bondRadiusFactor;
using detail::buildBondNetwork;
using detail::detectGroups;
using detail::ElementClass;
using detail::joinEdges;
using detail::LargeBuffer;
using detail::withImageComponents;

Sp2ClusterReport analyzeSp2Clusters(const Structure& frame) {
  Sp2ClusterReport report;
  report.periodic = frame.cell.pbc;
  const std::size_t n = frame.atoms.size();
  if (n == 0) return report;
  report.clusterOf.assign(n, -1);

  // Group detection, coordination and the carbon bonds all read the bonds at the analyses' factor.
  const BondNetwork network = buildBondNetwork(frame, bondRadiusFactor, 1);
  const LargeBuffer<std::int8_t> kind = detectGroups(network, nullptr, 1);
  LargeBuffer<std::uint8_t> sp2(n, 0);
  std::size_t carbons = 0;
  for (std::size_t input = 0; input < n; ++input) {
    // kind, sp2 and the network are indexed by a; the report's lists take input.
    const auto a = static_cast<std::size_t>(network.internal[input]);
    if (network.element[a] != ElementClass::Carbon) continue;
    // Counted before the sp2 test, so sp2Fraction is relative to all carbons.
    ++carbons;
    // Every bond counts towards the coordination, a bond to the atom's own image twice.
    if (kind[a] == -1 && network.of(a).size() <= 3) {
      sp2[a] = 1;
      report.sp2Atoms.push_back(static_cast<std::int32_t>(input));
    }
  }
  if (carbons >= 1)
    report.sp2Fraction = static_cast<double>(report.sp2Atoms.size()) / static_cast<double>(carbons);
  // Without sp2 atoms largestCluster would stay -1, and the last step would index with it and
  // divide by zero.
  if (report.sp2Atoms.empty()) return report;

  withImageComponents(network, 1, [&](auto& components) {
    joinEdges(components, network, 1, [&](std::size_t a, std::size_t k) {
      // A bond joins two atoms only if both ends are sp2, so a path through any other atom does
      // not connect clusters.
      return sp2[a] && sp2[static_cast<std::size_t>(network.edges[k].neighbour)];
    });

    // Clusters numbered by their smallest atom; atoms join them in ascending order.
    LargeBuffer<std::int32_t> clusterOfRoot(n, -1);
    for (const std::int32_t input : report.sp2Atoms) {
      const std::int32_t root = components.root(network.internal[static_cast<std::size_t>(input)]);
      std::int32_t& c = clusterOfRoot[static_cast<std::size_t>(root)];
      if (c == -1) {
        // c refers into clusterOfRoot, so this also records the number for later atoms with the
        // same root.
        c = static_cast<std::int32_t>(report.clusters.size());
        Sp2Cluster cluster;
        cluster.percolates = components.flags(root);
        for (std::size_t k = 0; k < 3; ++k) cluster.percolates[k] = cluster.percolates[k] && report.periodic[k];
        report.clusters.push_back(std::move(cluster));
      }
      report.clusters[static_cast<std::size_t>(c)].atoms.push_back(input);
      report.clusterOf[static_cast<std::size_t>(input)] = c;
    }
  });

  for (std::size_t c = 0; c < report.clusters.size(); ++c) {
    const Sp2Cluster& cluster = report.clusters[c];
    // The strict comparison leaves ties with the lower number: sizes 4, 7, 7 select cluster 1.
    if (report.largestCluster == -1 ||
        report.clusters[static_cast<std::size_t>(report.largestCluster)].atoms.size() < cluster.atoms.size())
      report.largestCluster = static_cast<std::int32_t>(c);
    // Directions are combined over clusters, so x and y may both be set though no single cluster
    // percolates in both.
    for (std::size_t k = 0; k < 3; ++k)
      if (cluster.percolates[k]) report.percolates[k] = true;
  }
  report.largestClusterFraction =
      static_cast<double>(report.clusters[static_cast<std::size_t>(report.largestCluster)].atoms.size()) /
      static_cast<double>(report.sp2Atoms.size());
  return report;
}

std::vector<Sp2ClusterReport> analyzeSp2ClustersOfTrajectory(const Trajectory& trajectory) {
  std::vector<Sp2ClusterReport> reports;
  reports.reserve(trajectory.size());
  for (const Structure& frame : trajectory) reports.push_back(analyzeSp2Clusters(frame));
  return reports;
}

}  // namespace tarvelo::core
