/*
 * Forwards the public entry points to detail::analyzeRingPercolation, whose last two arguments are
 * optional: a per-atom output, null throughout here, and the pool of a caller's workspace.
 */
#include "tarvelo/analysis/ring_percolation.hpp"

#include "tarvelo/analysis/analysis_workspace.hpp"
#include "tarvelo/analysis/detail/ring_analysis.hpp"

namespace tarvelo::core {

RingPercolationReport analyzeRingPercolation(const Structure& frame) {
  return analyzeRingPercolation(frame, AnalysisOptions{});
}

RingPercolationReport analyzeRingPercolation(const Structure& frame, const AnalysisOptions& options) {
  return detail::analyzeRingPercolation(frame, options, nullptr, nullptr);
}

RingPercolationReport analyzeRingPercolation(const Structure& frame, const AnalysisOptions& options,
                                             AnalysisWorkspace& workspace) {
  return detail::analyzeRingPercolation(frame, options, nullptr, &detail::poolOf(workspace));
}

std::vector<RingPercolationReport> analyzeTrajectory(const Trajectory& trajectory) {
  std::vector<RingPercolationReport> reports;
  reports.reserve(trajectory.size());
  // Declared outside the loop so that the large arrays one frame leaves behind serve the next; an
  // exception from a frame discards the reports gathered before it.
  AnalysisWorkspace workspace;
  for (const Structure& frame : trajectory)
    reports.push_back(analyzeRingPercolation(frame, AnalysisOptions{}, workspace));
  return reports;
}

}  // namespace tarvelo::core
