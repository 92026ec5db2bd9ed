#include "core/analysis/ring_percolation.hpp"

#include "core/analysis/carbon_graph.hpp"
#include "core/analysis/carbon_rings.hpp"
#include "core/analysis/compact_carbon_graph.hpp"
#include "core/analysis/functional_groups.hpp"
#include "core/analysis/neighbour_search.hpp"
#include "core/analysis/ring_domains.hpp"

namespace tarvelo::core {
namespace {

/// Image of atoms[k] in the ring's frame: the shifts of the ring bonds walked from atoms[0].
LatticeShift offsetInRing(const CarbonRing& ring, std::int32_t atom) {
  LatticeShift offset{};
  for (std::size_t k = 0; k < 6 && ring.atoms[k] != atom; ++k) offset = offset + ring.edgeShifts[k];
  return offset;
}

/// Domains of the intact rings (numbered by their first ring) and their percolation flags.
void assignDomains(RingPercolationReport& report, const std::vector<CarbonRing>& rings, std::size_t atomCount) {
  RingDomainForest forest(atomCount);
  std::vector<std::int32_t> ringOfNode;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (!report.rings[r].intact) continue;
    std::array<LatticeShift, 6> offsets{};
    for (std::size_t k = 1; k < 6; ++k) offsets[k] = offsets[k - 1] + rings[r].edgeShifts[k - 1];
    forest.addRing(rings[r].atoms, offsets, [&](std::int32_t node, std::int32_t atom) {
      return offsetInRing(rings[std::size_t(ringOfNode[std::size_t(node)])], atom);
    });
    ringOfNode.push_back(std::int32_t(r));
  }
  std::vector<std::int32_t> domainOfRoot(forest.size(), -1);
  for (std::size_t node = 0; node < forest.size(); ++node) {
    const std::int32_t root = forest.root(std::int32_t(node));
    std::int32_t& domain = domainOfRoot[std::size_t(root)];
    if (domain == -1) {
      domain = std::int32_t(report.domains.size());
      report.domains.push_back({{}, forest.flags(root)});
    }
    const std::int32_t r = ringOfNode[node];
    report.domains[std::size_t(domain)].rings.push_back(r);
    report.rings[std::size_t(r)].domain = domain;
  }
}

}  // namespace

RingPercolationReport analyzeRingPercolation(const Structure& frame) {
  RingPercolationReport report;
  const std::size_t n = frame.atoms.size();
  // The group detection and the carbon graph both read the bonds at factor 1.15: search once.
  std::vector<NeighbourPair> pairs;
  if (n > 0) pairs = findNeighbourPairs(frame, true, 1.15);
  const std::vector<std::int32_t> kinds = atomGroupKinds(frame, pairs);

  std::size_t carbons = 0;
  std::size_t freeCarbons = 0;
  for (std::size_t a = 0; a < n; ++a)
    if (frame.atoms[a].atomicNumber == 6) {
      ++carbons;
      if (kinds[a] == -1) ++freeCarbons;
    }
  if (carbons >= 1) report.sp2Fraction = double(freeCarbons) / double(carbons);
  report.periodic = frame.cell.pbc;

  std::vector<CarbonRing> rings;
  {
    const CompactCarbonGraph graph = buildCompactCarbonGraph(frame, pairs);
    pairs.clear();
    pairs.shrink_to_fit();
    rings = findCarbonRings(graph);
  }

  report.rings.reserve(rings.size());
  std::size_t intactCount = 0;
  for (const CarbonRing& ring : rings) {
    RingEntry entry;
    entry.atoms = ring.atoms;
    entry.intact = true;
    for (std::int32_t a : ring.atoms)
      if (kinds[std::size_t(a)] != -1) entry.intact = false;
    if (entry.intact) ++intactCount;
    report.rings.push_back(entry);
  }
  if (!rings.empty()) report.intactFraction = double(intactCount) / double(rings.size());

  assignDomains(report, rings, n);

  for (std::size_t d = 0; d < report.domains.size(); ++d) {
    if (report.largestDomain == -1 ||
        report.domains[std::size_t(report.largestDomain)].rings.size() < report.domains[d].rings.size())
      report.largestDomain = std::int32_t(d);
    for (int k = 0; k < 3; ++k)
      if (report.domains[d].percolates[std::size_t(k)]) report.percolates[std::size_t(k)] = true;
  }
  return report;
}

std::vector<RingPercolationReport> analyzeTrajectory(const Trajectory& trajectory) {
  std::vector<RingPercolationReport> reports;
  reports.reserve(trajectory.size());
  for (const Structure& frame : trajectory) reports.push_back(analyzeRingPercolation(frame));
  return reports;
}

}  // namespace tarvelo::core
