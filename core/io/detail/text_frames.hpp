#pragma once

// What the text readers share: a frame source over a LineReader that counts its frames and
// comes back to a frame by the byte and the line where it begins. That suits a format whose
// every frame carries all it needs; a reader whose frames lean on a header before them says so
// by overriding framePosition().

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tarvelo::core::detail {

class TextFrames;

/// The lines of one frame, cut from the file by its reader (TextFrames::cutLines) and built by a
/// reader of the same format over those lines alone: numbered as in the file, with the file's
/// bytes after them, so that the frame is built, and refused, as the file's own reader would.
class TextCut final : public FrameCut {
 public:
  using ReaderOf = std::function<std::unique_ptr<TextFrames>(std::unique_ptr<LineReader>)>;

  void build(Structure& frame) override;
  FrameTime time() const override { return time_; }
  std::optional<CellOrigin> cellOrigin() const override { return origin_; }
  std::vector<std::int64_t> atomIds() const override { return ids_; }

  std::string text;                ///< the frame's lines, each with its line break
  std::string path;                ///< for messages
  std::uint64_t linesBefore = 0;   ///< lines of the file before the frame
  std::uint64_t bytesAfter = 0;    ///< bytes of the file after it; the largest value when unknown
  std::size_t frameIndex = 0;      ///< frames of the file before it
  ReaderOf reader;
  /// What the file's reader met on the line after the frame, while still reading it: thrown once
  /// the frame is built, as that reader would throw it after the frame's own faults.
  std::exception_ptr after;

 private:
  FrameTime time_;
  std::optional<CellOrigin> origin_;
  std::vector<std::int64_t> ids_;
};

class TextFrames : public FrameSource {
 public:
  explicit TextFrames(std::unique_ptr<LineReader> lines) : lines_(std::move(lines)) {}
  /// The frame read next is frame `frames` of its file (for a reader of a cut frame's lines).
  void numberFrom(std::size_t frames) { frames_ = frames; }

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
  /// Cuts the next frame: `through` reads the frame's lines as far as the frame goes (false at
  /// the end of the frames), and their bytes are the cut; `reader` reads such lines.
  template <class Through>
  std::unique_ptr<FrameCut> cutLines(Through&& through, TextCut::ReaderOf reader) {
    auto cut = std::make_unique<TextCut>();
    cut->linesBefore = lines_->lineNumber();
    cut->frameIndex = frames_;
    lines_->startCopy(cut->text);
    bool more = false;
    try {
      more = through(*cut);
    } catch (...) {
      lines_->stopCopy();
      throw;
    }
    lines_->stopCopy();
    if (!more) return nullptr;
    cut->path = lines_->path();
    cut->bytesAfter = lines_->bytesLeft();
    cut->reader = std::move(reader);
    ++frames_;
    return cut;
  }

  std::unique_ptr<LineReader> lines_;
  std::size_t frames_ = 0;  ///< frames read or passed over
};

inline void TextCut::build(Structure& frame) {
  std::unique_ptr<TextFrames> frames =
      reader(std::make_unique<LineReader>(std::move(text), path, linesBefore, bytesAfter));
  frames->numberFrom(frameIndex);
  frames->next(frame);
  time_ = frames->lastFrameTime();
  origin_ = frames->lastCellOrigin();
  ids_ = frames->atomIds();
  if (after) std::rethrow_exception(after);
}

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
