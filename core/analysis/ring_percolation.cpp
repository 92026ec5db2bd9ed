#include "tarvelo/analysis/ring_percolation.hpp"

#include "tarvelo/analysis/detail/adjacency_groups.hpp"
#include "tarvelo/analysis/detail/compact_bonds.hpp"
#include "tarvelo/analysis/detail/compact_carbon_graph.hpp"
#include "tarvelo/analysis/detail/ring_domains.hpp"
#include "tarvelo/analysis/functional_groups.hpp"

#include <stdexcept>
#include <string>

namespace tarvelo::core {
namespace {

using RingAtoms = std::array<std::int32_t, 6>;

/// What the domains need of an intact ring: where its atoms are and which shifts its bonds carry.
struct IntactRing {
  std::int32_t entry;                 ///< index into the report's rings
  std::array<std::int32_t, 6> shift;  ///< per ring bond, index into the graph's shift table
};

/// Images of the ring's atoms in its own frame: the bond shifts summed from atoms[0].
std::array<LatticeShift, 6> ringOffsets(const IntactRing& ring, const std::vector<LatticeShift>& shifts) {
  std::array<LatticeShift, 6> offsets{};
  for (std::size_t k = 1; k < 6; ++k) offsets[k] = offsets[k - 1] + shifts[std::size_t(ring.shift[k - 1])];
  return offsets;
}

/// sp2 fraction: the carbons in no group among all carbons.
double freeCarbonFraction(const Structure& frame, const std::vector<std::int32_t>& kinds) {
  std::size_t carbons = 0;
  std::size_t freeCarbons = 0;
  for (std::size_t a = 0; a < frame.atoms.size(); ++a)
    if (frame.atoms[a].atomicNumber == 6) {
      ++carbons;
      if (kinds[a] == -1) ++freeCarbons;
    }
  return carbons >= 1 ? double(freeCarbons) / double(carbons) : 0.0;
}

/// Ring entries in ring order; intact rings join the forest as they are found, so no ring keeps
/// more than its entry and, when intact, its bond shifts.
LargeBuffer<IntactRing> listRings(RingPercolationReport& report, const CompactCarbonGraph& graph,
                                  const std::vector<std::int32_t>& kinds, RingDomainForest& forest) {
  // A sheet has one ring per two carbons; reserving that spares the copies of regrowth.
  std::size_t bonded = 0;
  for (std::size_t a = 0; a < graph.size(); ++a) bonded += graph.of(a).empty() ? 0 : 1;
  report.rings.reserve(bonded / 2 + 1);
  LargeBuffer<IntactRing> intact;
  intact.reserve(bonded / 2 + 1);
  auto offsetOf = [&](std::int32_t node, std::int32_t atom) {
    const IntactRing& ring = intact[std::size_t(node)];
    const RingAtoms& atoms = report.rings[std::size_t(ring.entry)].atoms;
    LatticeShift offset{};
    for (std::size_t k = 0; k < 6 && atoms[k] != atom; ++k)
      offset = offset + graph.shifts[std::size_t(ring.shift[k])];
    return offset;
  };
  forEachCarbonRing(graph,
                    [&](const RingAtoms& atoms, const std::array<const CompactCarbonGraph::Edge*, 6>& edges) {
                      RingEntry entry;
                      entry.atoms = atoms;
                      entry.intact = true;
                      for (std::int32_t a : atoms)
                        if (kinds[std::size_t(a)] != -1) entry.intact = false;
                      report.rings.push_back(entry);
                      if (!entry.intact) return;
                      IntactRing ring{std::int32_t(report.rings.size() - 1), {}};
                      for (std::size_t k = 0; k < 6; ++k) ring.shift[k] = edges[k]->shift;
                      forest.addRing(atoms, ringOffsets(ring, graph.shifts), offsetOf);
                      intact.push_back(ring);
                    });
  return intact;
}

/// Domains numbered by their first ring, with the percolation flags of their trees.
void assignDomains(RingPercolationReport& report, const LargeBuffer<IntactRing>& intact,
                   RingDomainForest& forest) {
  std::vector<std::int32_t> domainOfRoot(forest.size(), -1);
  for (std::size_t node = 0; node < forest.size(); ++node) {
    const std::int32_t root = forest.root(std::int32_t(node));
    std::int32_t& domain = domainOfRoot[std::size_t(root)];
    if (domain == -1) {
      domain = std::int32_t(report.domains.size());
      report.domains.push_back({{}, forest.flags(root)});
    }
    const std::int32_t r = intact[node].entry;
    report.domains[std::size_t(domain)].rings.push_back(r);
    report.rings[std::size_t(r)].domain = domain;
  }
}

}  // namespace

RingPercolationReport analyzeRingPercolation(const Structure& frame) {
  return analyzeRingPercolation(frame, AnalysisOptions{});
}

RingPercolationReport analyzeRingPercolation(const Structure& frame, const AnalysisOptions& options) {
  if (options.threads < 1)
    throw std::runtime_error("The analysis needs at least one thread, not " +
                             std::to_string(options.threads) + ".");
  RingPercolationReport report;
  const std::size_t n = frame.atoms.size();
  report.periodic = frame.cell.pbc;
  if (n == 0) return report;

  // The group detection and the carbon graph both read the bonds at factor 1.15: search once,
  // and keep each intermediate only while it is needed.
  std::vector<std::int32_t> kinds;
  CompactCarbonGraph graph;
  {
    const CompactBonds bonds = findCompactBonds(frame, true, 1.15);
    kinds = atomGroupKinds(frame, PlainAdjacency(n, bonds.bonds));
    graph = buildCompactCarbonGraph(frame, bonds);
  }
  report.sp2Fraction = freeCarbonFraction(frame, kinds);

  RingDomainForest forest(n);
  const LargeBuffer<IntactRing> intact = listRings(report, graph, kinds, forest);
  graph = {};
  if (!report.rings.empty()) report.intactFraction = double(intact.size()) / double(report.rings.size());
  assignDomains(report, intact, forest);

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
