#include "core/analysis/ring_percolation.hpp"

#include "core/analysis/carbon_graph.hpp"
#include "core/analysis/carbon_rings.hpp"
#include "core/analysis/compact_carbon_graph.hpp"
#include "core/analysis/functional_groups.hpp"
#include "core/analysis/image_flood_fill.hpp"
#include "core/analysis/neighbour_search.hpp"

namespace tarvelo::core {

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

  ShiftedAdjacency ringBonds(n);
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (!report.rings[r].intact) continue;
    for (std::size_t k = 1; k <= 6; ++k) {
      ringBonds.count(rings[r].atoms[k - 1]);
      ringBonds.count(rings[r].atoms[k % 6]);
    }
  }
  ringBonds.startFilling();
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (!report.rings[r].intact) continue;
    for (std::size_t k = 1; k <= 6; ++k) {
      const std::int32_t a = rings[r].atoms[k - 1];
      const std::int32_t b = rings[r].atoms[k % 6];
      const LatticeShift& s = rings[r].edgeShifts[k - 1];
      ringBonds.add(a, b, s);
      ringBonds.add(b, a, -s);
    }
  }
  std::vector<std::int32_t> seeds;
  for (std::size_t a = 0; a < n; ++a)
    if (!ringBonds.empty(std::int32_t(a))) seeds.push_back(std::int32_t(a));
  const ImageComponents components = floodFillWithImages(ringBonds, seeds, false);

  std::vector<std::int32_t> domainOf(components.flags.size(), -1);
  for (std::size_t r = 0; r < report.rings.size(); ++r) {
    RingEntry& entry = report.rings[r];
    if (!entry.intact) continue;
    const auto c = std::size_t(components.componentOf[std::size_t(entry.atoms[0])]);
    if (domainOf[c] == -1) {
      domainOf[c] = std::int32_t(report.domains.size());
      report.domains.push_back({{}, components.flags[c]});
    }
    report.domains[std::size_t(domainOf[c])].rings.push_back(std::int32_t(r));
    entry.domain = domainOf[c];
  }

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
