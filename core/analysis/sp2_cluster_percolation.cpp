#include "tarvelo/analysis/sp2_cluster_percolation.hpp"

#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/analysis/functional_groups.hpp"
#include "tarvelo/analysis/detail/image_flood_fill.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"

#include <algorithm>

namespace tarvelo::core {

Sp2ClusterReport analyzeSp2Clusters(const Structure& frame) {
  Sp2ClusterReport report;
  report.periodic = frame.cell.pbc;
  const std::size_t n = frame.atoms.size();
  if (n == 0) return report;
  report.clusterOf.assign(n, -1);

  // Group detection, coordination and the carbon graph all read the bonds at factor 1.15.
  const std::vector<NeighbourPair> pairs = findNeighbourPairs(frame, true, 1.15);
  const std::vector<std::int32_t> kinds = atomGroupKinds(frame, pairs);
  std::vector<std::int32_t> coordination(n, 0);
  for (const NeighbourPair& p : pairs) {
    ++coordination[std::size_t(p.i)];
    ++coordination[std::size_t(p.j)];
  }
  std::vector<bool> sp2(n, false);
  std::size_t carbons = 0;
  for (std::size_t a = 0; a < n; ++a) {
    if (frame.atoms[a].atomicNumber != 6) continue;
    ++carbons;
    if (kinds[a] == -1 && coordination[a] <= 3) {
      sp2[a] = true;
      report.sp2Atoms.push_back(std::int32_t(a));
    }
  }
  if (carbons >= 1) report.sp2Fraction = double(report.sp2Atoms.size()) / double(carbons);
  if (report.sp2Atoms.empty()) return report;

  const CarbonGraph graph = buildCarbonGraph(frame, pairs);
  ShiftedAdjacency bonds(n);
  for (std::int32_t a : report.sp2Atoms)
    for (const CarbonEdge& e : graph[std::size_t(a)])
      if (sp2[std::size_t(e.neighbour)]) bonds.count(a);
  bonds.startFilling();
  for (std::int32_t a : report.sp2Atoms)
    for (const CarbonEdge& e : graph[std::size_t(a)])
      if (sp2[std::size_t(e.neighbour)]) bonds.add(a, e.neighbour, e.shift);
  ImageComponents components = floodFillWithImages(bonds, report.sp2Atoms, true);

  report.clusters.reserve(components.members.size());
  for (std::size_t c = 0; c < components.members.size(); ++c) {
    Sp2Cluster cluster{std::move(components.members[c]), components.flags[c]};
    std::sort(cluster.atoms.begin(), cluster.atoms.end());
    for (std::int32_t a : cluster.atoms) report.clusterOf[std::size_t(a)] = std::int32_t(c);
    if (report.largestCluster == -1 ||
        report.clusters[std::size_t(report.largestCluster)].atoms.size() < cluster.atoms.size())
      report.largestCluster = std::int32_t(c);
    for (std::size_t k = 0; k < 3; ++k) {
      if (!report.periodic[k])
        cluster.percolates[k] = false;
      else if (cluster.percolates[k])
        report.percolates[k] = true;
    }
    report.clusters.push_back(std::move(cluster));
  }
  report.largestClusterFraction = double(report.clusters[std::size_t(report.largestCluster)].atoms.size()) /
                                  double(report.sp2Atoms.size());
  return report;
}

std::vector<Sp2ClusterReport> analyzeSp2ClustersOfTrajectory(const Trajectory& trajectory) {
  std::vector<Sp2ClusterReport> reports;
  reports.reserve(trajectory.size());
  for (const Structure& frame : trajectory) reports.push_back(analyzeSp2Clusters(frame));
  return reports;
}

}  // namespace tarvelo::core
