#pragma once

#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/structure/structure.hpp"

#include <memory>
#include <mutex>

namespace tarvelo::python_module {

/// One analysed frame as Python holds it. The per-atom view needs a second bond search, so it
/// is made on first request from the kept frame, which is then let go.
struct FrameAnalysis {
  core::RingPercolationReport report;
  std::size_t atomCount = 0;
  std::unique_ptr<core::Structure> frame;  ///< until the per-atom view is made
  std::unique_ptr<core::RingPercolationAtoms> atoms;
  std::mutex atomsMutex;
};

/// Analyses the frame; a frame the analysis rejects raises ValueError. Call with the GIL held:
/// it is released while the analysis runs.
std::shared_ptr<FrameAnalysis> analyzeFrame(core::Structure frame, int threads);

}  // namespace tarvelo::python_module
