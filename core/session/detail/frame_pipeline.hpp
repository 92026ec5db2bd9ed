#pragma once

// The frame pipeline of a session: frames read on one thread at a time, analysed on several,
// delivered in file order on one thread at a time.

#include "tarvelo/session/analysis_session.hpp"

#include <exception>
#include <memory>
#include <functional>
#include <string>

namespace tarvelo::core::detail {

/// A frame on its way through the pipeline.
struct PipelineSlot {
  SessionFrame frame;
  std::unique_ptr<FrameCut> cut;  ///< the frame as read, built where it is analysed
  std::size_t selectedBefore = 0;  ///< frames of the selection before this one
  std::string format;              ///< the format the frame was read as
  /// Building the frame met what only ASE reads: ASE reads on from this frame.
  std::exception_ptr unsupported;
  std::exception_ptr failure;    ///< the analysis failed: thrown when the frame is due
  bool typeNumbersPossible = false;  ///< read from a LAMMPS file without elements, given or assumed
  std::string note;                  ///< the reader's note once the frame was read
};

/// The three stages of the pipeline, each given a slot that it fills or reads.
struct PipelineStages {
  /// Reads the next frame into the slot, which holds an earlier frame's buffers; false at the end.
  /// One call at a time, in order.
  std::function<bool(PipelineSlot& slot)> read;
  /// Analyses the frame read into the slot; several calls at once.
  std::function<void(PipelineSlot& slot)> analyse;
  /// Hands the frame on; one call at a time, in the order the frames were read.
  std::function<void(PipelineSlot& slot)> deliver;
};

/// Starts the threads the pipeline will use, all at once, and lets them end: TBB starts its
/// workers later, some from other workers, where a failure can only abort the process. Under a
/// limit on threads (ulimit -u, a container's pids) this throws ThreadStartError instead.
void checkThreadsCanStart(int threads);

/// Runs the stages on up to `threads` threads (at least one) until read says the end. About two
/// frames per thread are in flight; their slots are reused. An exception of a stage stops the
/// pipeline and passes on.
void runFramePipeline(int threads, const PipelineStages& stages);

}  // namespace tarvelo::core::detail
