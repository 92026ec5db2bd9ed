#pragma once

#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::tools {

/// The frame source failed; the message is the reader's.
struct ReadFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The threads of the run could not be started; the message says how many and why.
struct ThreadFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The analysis of one frame failed.
struct AnalysisFailure : std::runtime_error {
  AnalysisFailure(std::size_t frameIndex, const std::string& message)
      : std::runtime_error(message), frame(frameIndex) {}
  std::size_t frame;  ///< index of the frame in the file
};

/// One analysed frame, handed on in frame order.
struct AnalysedFrame {
  std::size_t index = 0;  ///< index of the frame in the file
  core::Structure frame;
  core::RingPercolationReport report;
  double fractionRead = -1.0;  ///< the source's share read once this frame was read
  core::FrameTime time;        ///< the frame's timestep and time, as far as its file gives them
  std::optional<core::CellOrigin> cellOrigin;  ///< where the file places the frame's cell; empty when it does not
  std::vector<std::int64_t> atomIds;           ///< the file's atom ids (with withAtomIds); empty where it has none
  core::FlatCellCompletion cellCompletion = core::FlatCellCompletion::None;  ///< done to the frame's cell
  std::string annotation;      ///< text prepared beside the analysis for the sink to write
  std::string picture;         ///< the same for a picture
  std::vector<std::int64_t> ringSizeCounts;  ///< rings of sizes 3, 4, ...; empty without ring statistics
};

/// Fills the report (and any prepared texts) of a frame; runs on several threads at once.
using FrameAnalysis = std::function<void(AnalysedFrame&)>;
using AnalysedFrameSink = std::function<void(const AnalysedFrame&)>;

/// Frames read and passed over.
struct StreamCounts {
  std::size_t framesSeen = 0;      ///< frames read or skipped
  std::size_t framesAnalysed = 0;  ///< frames of the range, analysed and handed to the sink
};

/// Streams the frames of `range` from the source through the analysis: the source is read on
/// one thread at a time while earlier frames are analysed on up to `threads` threads, and the
/// sink receives every frame in file order, one at a time. At most about two frames per thread
/// are held at once. Frames before the range and between its steps are skipped; reading stops
/// at the end of the range. Errors: ThreadFailure (before any frame is read), ReadFailure (the
/// source threw), AnalysisFailure (the analysis threw); the sink's own exceptions pass
/// unchanged. With `positions` (indexFrames' of the whole file) the source is read from wherever
/// it stands, each frame of the range jumped to. `withAtomIds` hands on each frame's atom ids,
/// which cost a copy of them per frame.
StreamCounts streamFrames(core::TrajectoryFrames& source, const core::FrameRange& range, int threads,
                          const FrameAnalysis& analyse, const AnalysedFrameSink& sink,
                          std::vector<core::FramePosition> positions = {}, bool withAtomIds = false);

}  // namespace tarvelo::tools
