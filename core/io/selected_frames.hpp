#pragma once

#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <cstddef>

namespace tarvelo::core {

/// The frames of a range, read in file order: frames before it and between its steps are passed
/// over without being built, and reading stops at its end.
class SelectedFrames {
 public:
  /// Reads from `frames`, whose next frame is frame 0 of the file; it must outlive this.
  SelectedFrames(FrameSource& frames, const FrameRange& range) : frames_(frames), range_(range) {}

  /// The next frame of the range and its index in the file; false when the range is done.
  bool next(Structure& frame, std::size_t& index);

  /// Frames read or passed over so far.
  std::size_t framesSeen() const { return seen_; }
  /// Frames of the range handed out so far.
  std::size_t framesSelected() const { return selected_; }
  /// True once the file has ended (as opposed to the range).
  bool fileEnded() const { return ended_; }

 private:
  FrameSource& frames_;
  FrameRange range_;
  std::size_t seen_ = 0;
  std::size_t selected_ = 0;
  bool ended_ = false;
};

/// Passes over every frame left in the source and counts them.
std::size_t countFrames(FrameSource& frames);

}  // namespace tarvelo::core
