#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tarvelo::core {

/// The frames of a file, counted in one pass that builds none, and where each begins.
struct FrameIndex {
  std::size_t count = 0;  ///< frames left in the source when indexFrames began
  /// Where frame k begins, for every frame; empty when the reader could not come back to them
  /// all (it does not seek, or ASE took the file over on the way).
  std::vector<FramePosition> positions;
};

/// Passes over every frame left in the source, counting them and noting where each begins. Throws
/// what the source's skip throws.
TARVELO_CORE_EXPORT FrameIndex indexFrames(FrameSource& frames);

/// The frames of a range, read in file order: frames before it and between its steps are passed
/// over without being built, and reading stops at its end.
class TARVELO_CORE_EXPORT SelectedFrames {
 public:
  /// Reads from `frames`, whose next frame is frame 0 of the file; it must outlive this.
  SelectedFrames(FrameSource& frames, const FrameRange& range) : frames_(frames), range_(range) {}
  /// Reads from `frames`, whose next frame is frame `firstFrame` of the file: it was jumped to, and
  /// the frames before it count as passed over.
  SelectedFrames(FrameSource& frames, const FrameRange& range, std::size_t firstFrame)
      : frames_(frames), range_(range), seen_(firstFrame), at_(firstFrame) {}
  /// Reads from `frames`, whatever its next frame, jumping to each frame of the range through
  /// `positions` (those of indexFrames, one per frame of the file).
  SelectedFrames(FrameSource& frames, const FrameRange& range, std::vector<FramePosition> positions)
      : frames_(frames), range_(range), positions_(std::move(positions)), at_(SIZE_MAX) {}

  /// The next frame of the range and its index in the file; false when the range is done. Throws
  /// what the source's next, skip and seekFrame throw.
  bool next(Structure& frame, std::size_t& index);
  /// The same frame as its reader cuts it (FrameSource::cut); null when the range is done.
  std::unique_ptr<FrameCut> cut(std::size_t& index);
  /// Takes the range up again at frame `index`, the source's next frame once more, the
  /// `selectedBefore` frames of the range before it handed out: a frame cut and those after it
  /// are read again (from ASE, when building it met what only ASE reads).
  void rewind(std::size_t index, std::size_t selectedBefore);

  /// Frames read or passed over so far.
  std::size_t framesSeen() const { return seen_; }
  /// Frames of the range handed out so far.
  std::size_t framesSelected() const { return selected_; }
  /// True once the file has ended (as opposed to the range).
  bool fileEnded() const { return ended_; }

 private:
  template <class Take>
  bool advance(std::size_t& index, Take&& take);

  FrameSource& frames_;
  FrameRange range_;
  std::size_t seen_ = 0;
  std::size_t selected_ = 0;
  bool ended_ = false;
  std::vector<FramePosition> positions_;
  std::size_t at_ = 0;  ///< the frame the source reads next
};

/// Passes over every frame left in the source and counts them; throws what its skip throws.
TARVELO_CORE_EXPORT std::size_t countFrames(FrameSource& frames);

}  // namespace tarvelo::core
