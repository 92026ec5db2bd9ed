#include "tarvelo/io/selected_frames.hpp"

namespace tarvelo::core {

bool SelectedFrames::next(Structure& frame, std::size_t& index) {
  while (!ended_ && seen_ < range_.stop) {
    if (!range_.contains(seen_)) {
      if (frames_.skip())
        ++seen_;
      else
        ended_ = true;
      continue;
    }
    if (!frames_.next(frame)) {
      ended_ = true;
      continue;
    }
    index = seen_++;
    ++selected_;
    return true;
  }
  return false;
}

std::size_t countFrames(FrameSource& frames) {
  std::size_t count = 0;
  while (frames.skip()) ++count;
  return count;
}

}  // namespace tarvelo::core
