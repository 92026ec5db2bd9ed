#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/analysis_workspace.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <vector>

namespace tarvelo::core {

/// Six-rings of the frame, which are intact (no carbon in a functional group), the domains of
/// intact rings sharing atoms, the largest domain, percolation per axis and the sp2 fraction.
/// Throws std::runtime_error for frames on which no bond search makes sense (see findNeighbourPairs).
TARVELO_CORE_EXPORT RingPercolationReport analyzeRingPercolation(const Structure& frame);
/// The same, with up to options.threads threads on a large frame; the report is identical for any
/// thread count. Throws std::runtime_error when options.threads is outside 1..maxAnalysisThreads
/// and as analyzeRingPercolation(frame) does, std::invalid_argument for bond cut-offs that
/// checkBondCutoffs refuses.
TARVELO_CORE_EXPORT RingPercolationReport analyzeRingPercolation(const Structure& frame,
                                                                 const AnalysisOptions& options);

/// The same, its large arrays taken from the workspace and left there for the next frame. Throws
/// what analyzeRingPercolation(frame, options) throws.
TARVELO_CORE_EXPORT RingPercolationReport analyzeRingPercolation(const Structure& frame,
                                                                 const AnalysisOptions& options,
                                                                 AnalysisWorkspace& workspace);

/// analyzeRingPercolation of every frame, in frame order, through one workspace. Throws what
/// analyzeRingPercolation(frame) throws, for the first frame that fails.
TARVELO_CORE_EXPORT std::vector<RingPercolationReport> analyzeTrajectory(const Trajectory& trajectory);

}  // namespace tarvelo::core
