#pragma once

// What the text readers share: a frame source over a LineReader that counts its frames and
// comes back to a frame by the byte and the line where it begins. That suits a format whose
// every frame carries all it needs; a reader whose frames lean on a header before them says so
// by overriding framePosition().

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace tarvelo::core::detail {

class TextFrames : public FrameSource {
 public:
  explicit TextFrames(std::unique_ptr<LineReader> lines) : lines_(std::move(lines)) {}

  double fractionRead() const override { return lines_->fractionRead(); }
  std::optional<FramePosition> framePosition() const override {
    if (!lines_->seekable()) return std::nullopt;
    return FramePosition{lines_->offset(), frames_, lines_->lineNumber()};
  }
  void seekFrame(const FramePosition& position) override {
    lines_->seekTo(position.offset, position.line);
    frames_ = position.frame;
  }

 protected:
  std::unique_ptr<LineReader> lines_;
  std::size_t frames_ = 0;  ///< frames read or passed over
};

/// A text format of one frame (POSCAR, LAMMPS data): that frame, then the end.
class SingleTextFrame : public TextFrames {
 public:
  using TextFrames::TextFrames;

  bool next(Structure& frame) final {
    if (done_) return false;
    done_ = true;
    readFrame(frame);
    return true;
  }
  double fractionRead() const final { return done_ ? 1.0 : 0.0; }
  // One frame: there is nothing to come back to.
  std::optional<FramePosition> framePosition() const final { return std::nullopt; }

 protected:
  virtual void readFrame(Structure& frame) = 0;

 private:
  bool done_ = false;
};

}  // namespace tarvelo::core::detail
