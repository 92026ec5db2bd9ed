#pragma once

#include "tarvelo/io/frame_source.hpp"

#include <utility>

namespace tarvelo::tools {

/// A file read whole into one frame (PDBx/mmCIF), handed out as a frame source.
class SingleFrameSource final : public core::FrameSource {
 public:
  explicit SingleFrameSource(core::Structure frame) : frame_(std::move(frame)) {}
  bool next(core::Structure& frame) override {
    if (done_) return false;
    done_ = true;
    frame = std::move(frame_);
    return true;
  }
  bool skip() override { return !std::exchange(done_, true); }
  double fractionRead() const override { return done_ ? 1.0 : 0.0; }

 private:
  core::Structure frame_;
  bool done_ = false;
};

}  // namespace tarvelo::tools
