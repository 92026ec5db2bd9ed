#pragma once

#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/structure/structure.hpp"

#include <memory>

namespace tarvelo::python_module {

/// One analysed frame as Python holds it: the report and the per-atom view, both from one bond
/// search, so that the frame itself need not be kept.
struct FrameAnalysis {
  core::RingPercolationReport report;
  std::size_t atomCount = 0;
  core::RingPercolationAtoms atoms;
};

/// Analyses the frame; a frame the analysis rejects raises ValueError. Call with the GIL held:
/// it is released while the analysis runs.
std::shared_ptr<FrameAnalysis> analyzeFrame(core::Structure frame, int threads);

}  // namespace tarvelo::python_module
