#pragma once

// What the record-by-record binary readers (DCD, XTC, TRR) share: a frame source over a
// BinaryInput that counts its frames, keeps the time of the frame read last and comes back to a
// frame by the offset where it begins.

#include "tarvelo/io/detail/binary_input.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvelo::core::detail {

class BinaryFrames : public FrameSource {
 public:
  explicit BinaryFrames(std::unique_ptr<BinaryInput> input) : input_(std::move(input)) {}

  bool next(Structure& frame) final { return readFrame(&frame); }
  bool skip() final { return readFrame(nullptr); }
  double fractionRead() const final { return input_->fractionRead(); }
  FrameTime lastFrameTime() const final { return time_; }
  void checkDeclaredAtoms(std::function<void(std::size_t)> check) final { checkAtoms_ = std::move(check); }
  std::optional<FramePosition> framePosition() const override {
    if (!input_->seekable()) return std::nullopt;
    return FramePosition{input_->offset(), frames_};
  }
  void seekFrame(const FramePosition& position) override {
    input_->seekTo(position.offset);
    frames_ = position.frame;
  }

 protected:
  /// Reads the next frame into `frame`, or passes over it when `frame` is null (its time is then
  /// left as it was); false at the end of the file.
  virtual bool readFrame(Structure* frame) = 0;

  /// A big-endian (XDR) 32-bit integer; `what` names it if the file ends first.
  std::int32_t xdrInteger(std::string_view what) {
    char bytes[4];
    input_->readExactly(bytes, 4, what);
    return static_cast<std::int32_t>(loadU32(bytes, true));
  }

  /// Hands the number of atoms a frame to be read declares to the check set, if any.
  void declareAtoms(std::uint64_t atoms) const {
    if (checkAtoms_) checkAtoms_(static_cast<std::size_t>(atoms));
  }

  std::unique_ptr<BinaryInput> input_;
  std::size_t frames_ = 0;  ///< frames read or passed over
  FrameTime time_;          ///< the timestep and time of the frame read last, as far as the file gives them
  std::function<void(std::size_t)> checkAtoms_;
};

}  // namespace tarvelo::core::detail
