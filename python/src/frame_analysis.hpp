#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/frame_summary.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/session/session_warning.hpp"
#include "tarvelo/structure/flat_cell.hpp"
#include "tarvelo/structure/structure.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvelo::python_module {

/// One analysed frame as Python holds it: the report and the per-atom view, both from one bond
/// search, so that the frame itself need not be kept.
struct FrameAnalysis {
  core::RingPercolationReport report;
  core::FrameSummary summary;  ///< the report's numbers, the frame's index in its file and its atoms
  core::RingPercolationAtoms atoms;
  core::FlatCellCompletion cellCompletion = core::FlatCellCompletion::None;  ///< done to the cell first
  std::vector<core::SessionWarning> warnings;  ///< about the frame, in the order to say them
  core::FrameTime time;  ///< as the file gives it
};

/// Analyses the frame as a session analyses each of its frames, with the counts of its rings of
/// sizes 3..ringSizes when that is not 0; a frame the analysis rejects raises ValueError. Call with
/// the GIL held: it is released while the analysis runs.
std::shared_ptr<FrameAnalysis> analyzeFrame(core::Structure frame, const core::AnalysisOptions& options,
                                            int ringSizes = 0);

/// A bond cut-off as Python gives it: a pair such as "C-C" and its distance in Å.
using PairCutoff = std::pair<std::string, double>;

/// The analysis options of Python's keywords chemistry, intact_rule and bond_cutoffs, on one
/// thread; a value out of range raises ValueError that names the keyword.
core::AnalysisOptions analysisOptionsOf(bool chemistry, const std::string& intactRule,
                                        const std::vector<PairCutoff>& bondCutoffs);

/// The warnings as Python has them: (kind, frame, frames, text) tuples, kind a lower-case name
/// ("no_carbon", "type_numbers", ...).
pybind11::list warningsOf(const std::vector<core::SessionWarning>& warnings);

/// Refuses a number of threads the analysis cannot take (below 1, above core::maxAnalysisThreads),
/// as ValueError.
void checkThreads(int threads);

}  // namespace tarvelo::python_module
