#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/analysis_workspace.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Per-atom view of one frame's ring analysis; every array has one entry per atom.
struct RingPercolationAtoms {
  std::vector<std::int32_t> groupKind;  ///< FunctionalGroupKind code of the group holding the atom, -1 = none
  std::vector<std::uint8_t> sp2;        ///< 1 for a carbon in no functional group, else 0
  std::vector<std::int32_t> intactRings;  ///< number of intact rings the atom belongs to
  std::vector<std::int32_t>
      domain;  ///< domain (index into report.domains) of the atom's intact rings, -1 = none
  /// Bonded neighbours of any element; empty unless the chemistry census was asked for.
  std::vector<std::int32_t> coordination{};
  /// Index of the atom's piece of the bond network, pieces numbered in the order of their first
  /// atoms; empty unless the chemistry census was asked for.
  std::vector<std::int32_t> fragment{};
};

/// The per-atom view of analyzeRingPercolation(frame) == report. The group kinds come from the
/// same bond search as the analysis (factor 1.15); the ring counts and domains from the report.
/// Throws std::runtime_error when a ring of the report names an atom the frame does not have.
TARVELO_CORE_EXPORT RingPercolationAtoms ringPercolationAtoms(const Structure& frame,
                                                              const RingPercolationReport& report);
/// The per-atom view of analyzeRingPercolation(frame, options) == report, on a bond search with the
/// options' bond cut-offs; with options.chemistry, coordination and fragment too. Throws what
/// ringPercolationAtoms and analyzeRingPercolation throw.
TARVELO_CORE_EXPORT RingPercolationAtoms ringPercolationAtoms(const Structure& frame,
                                                              const RingPercolationReport& report,
                                                              const AnalysisOptions& options);

/// A frame's ring analysis together with its per-atom view.
struct RingPercolationAnalysis {
  RingPercolationReport report;  ///< the frame's ring analysis
  RingPercolationAtoms atoms;    ///< its per-atom view
};

/// analyzeRingPercolation(frame, options) and ringPercolationAtoms of its report from a single bond
/// search, at little more than the cost of the analysis alone. Throws what analyzeRingPercolation
/// throws.
TARVELO_CORE_EXPORT RingPercolationAnalysis
analyzeRingPercolationWithAtoms(const Structure& frame, const AnalysisOptions& options = {});
/// The same, its large arrays taken from the workspace and left there for the next frame; throws
/// what analyzeRingPercolation throws.
TARVELO_CORE_EXPORT RingPercolationAnalysis analyzeRingPercolationWithAtoms(const Structure& frame,
                                                                            const AnalysisOptions& options,
                                                                            AnalysisWorkspace& workspace);

}  // namespace tarvelo::core
