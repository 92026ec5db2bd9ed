/*
 * Supplies the fallbacks for readers that offer little beyond next(): skip() reads a frame and
 * drops it, cut() reads it whole and keeps it with its details, and seekFrame() refuses.
 */
#include "tarvelo/io/frame_source.hpp"

#include <stdexcept>
#include <utility>

namespace tarvelo::core {

bool FrameSource::skip() {
  Structure ignored;
  return next(ignored);
}

namespace {

/// A frame read whole by its reader, with what the reader said of it.
class ReadFrame final : public FrameCut {
 public:
  // Swapping avoids copying the atoms, but leaves the caller's old frame here, so it works only
  // once.
  void build(Structure& frame) override { std::swap(frame, frame_); }
  FrameTime time() const override { return time_; }
  std::optional<CellOrigin> cellOrigin() const override { return origin_; }
  std::vector<std::int64_t> atomIds() const override { return ids_; }

  Structure frame_;
  FrameTime time_;
  std::optional<CellOrigin> origin_;
  std::vector<std::int64_t> ids_;
};

}  // namespace

std::unique_ptr<FrameCut> FrameSource::cut() {
  auto read = std::make_unique<ReadFrame>();
  if (!next(read->frame_)) return nullptr;
  // Collected at once, because the source answers for its last frame read.
  read->time_ = lastFrameTime();
  read->origin_ = lastCellOrigin();
  read->ids_ = atomIds();
  return read;
}

void FrameSource::seekFrame(const FramePosition&) {
  throw std::logic_error("This reader reads its frames in file order only.");
}

}  // namespace tarvelo::core
