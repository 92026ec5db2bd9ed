/*
 * Defaults for readers that override neither: skipping builds a whole frame and drops it, seeking
 * throws.
 */
#include "tarvelo/io/frame_source.hpp"

#include <stdexcept>

namespace tarvelo::core {

bool FrameSource::skip() {
  Structure ignored;
  return next(ignored);
}

void FrameSource::seekFrame(const FramePosition&) {
  throw std::logic_error("This reader reads its frames in file order only.");
}

}  // namespace tarvelo::core
