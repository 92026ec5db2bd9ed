/*
 * Builds the per-atom view by two routes: from a finished report, with a bond search of its own
 * for the group kinds, or together with the analysis, which supplies them from its single search.
 * Both routes end in fillRingPercolationAtoms, which derives the sp2 flags, ring counts and
 * domains. Reports handed in by a caller have their atom indices checked first.
 */
#include "tarvelo/analysis/ring_percolation_atoms.hpp"

#include "tarvelo/analysis/detail/analysis_checks.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/census.hpp"
#include "tarvelo/analysis/detail/group_detection.hpp"
#include "tarvelo/analysis/detail/ring_analysis.hpp"
#include "tarvelo/analysis/detail/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/detail/ring_report_fit.hpp"
#include "tarvelo/analysis/functional_groups.hpp"

#include <string>

namespace tarvelo::core {
using detail::analyzeRingPercolation;
using detail::bondRadiusFactor;
using detail::checkRingAtomsFit;
using detail::fillRingPercolationAtoms;

// Needs groupKind in place, one entry per atom in frame order, and ring atoms below n: both are
// used as indices unchecked.
void detail::fillRingPercolationAtoms(const Structure& frame, const RingPercolationReport& report,
                                      RingPercolationAtoms& atoms) {
  const std::size_t n = frame.atoms.size();
  atoms.sp2.assign(n, 0);
  for (std::size_t a = 0; a < n; ++a)
    if (frame.atoms[a].atomicNumber == 6 && atoms.groupKind[a] == -1) atoms.sp2[a] = 1;
  atoms.intactRings.assign(n, 0);
  atoms.domain.assign(n, -1);
  for (const RingEntry& ring : report.rings) {
    if (!ring.intact) continue;
    for (std::int32_t a : ring.atoms) {
      // Intact rings that share an atom lie in one domain, so repeated writes agree: an atom in
      // two intact rings of domain 3 ends with intactRings 2 and domain 3.
      ++atoms.intactRings[static_cast<std::size_t>(a)];
      atoms.domain[static_cast<std::size_t>(a)] = ring.domain;
    }
  }
}


RingPercolationAtoms ringPercolationAtoms(const Structure& frame, const RingPercolationReport& report) {
  const std::size_t n = frame.atoms.size();
  checkRingAtomsFit(report, n);

  RingPercolationAtoms atoms;
  // The analysis finds no bonds in an empty frame, and the bond search rejects nothing else the
  // analysis accepted.
  atoms.groupKind = n == 0 ? std::vector<std::int32_t>{} : atomGroupKinds(frame, bondRadiusFactor);
  fillRingPercolationAtoms(frame, report, atoms);
  return atoms;
}

RingPercolationAtoms ringPercolationAtoms(const Structure& frame, const RingPercolationReport& report,
                                          const AnalysisOptions& options) {
  const std::size_t n = frame.atoms.size();
  checkRingAtomsFit(report, n);
  // Runs before the test for atoms, so bad options are refused for an empty frame too.
  detail::checkAnalysisOptions(options);
  RingPercolationAtoms atoms;
  if (n > 0) {
    const detail::BondNetwork network =
        detail::buildBondNetwork(frame, detail::bondRuleOf(options), options.threads);
    // Carries the group counts from detectGroups to takeCensus, so the census need not detect the
    // groups again.
    std::array<std::int64_t, 4> groups{};
    const detail::LargeBuffer<std::int8_t> kind =
        detail::detectGroups(network, nullptr, options.threads, nullptr, &groups);
    // The fill pairs groupKind[a] with frame.atoms[a], so the kinds must be in the frame's atom
    // order by then.
    atoms.groupKind = detail::kindsByInput(network, kind);
    if (options.chemistry)
      detail::takeCensus(network, kind, groups, nullptr, &atoms.coordination, &atoms.fragment);
  }
  fillRingPercolationAtoms(frame, report, atoms);
  return atoms;
}

RingPercolationAnalysis analyzeRingPercolationWithAtoms(const Structure& frame,
                                                        const AnalysisOptions& options) {
  RingPercolationAnalysis analysis;
  // Passing the atoms makes the analysis leave its group kinds there; the fill must follow, as it
  // reads them and the finished report.
  analysis.report = analyzeRingPercolation(frame, options, &analysis.atoms, nullptr);
  fillRingPercolationAtoms(frame, analysis.report, analysis.atoms);
  return analysis;
}

RingPercolationAnalysis analyzeRingPercolationWithAtoms(const Structure& frame,
                                                        const AnalysisOptions& options,
                                                        AnalysisWorkspace& workspace) {
  RingPercolationAnalysis analysis;
  analysis.report =
      analyzeRingPercolation(frame, options, &analysis.atoms, &detail::poolOf(workspace));
  fillRingPercolationAtoms(frame, analysis.report, analysis.atoms);
  return analysis;
}


}  // namespace tarvelo::core
