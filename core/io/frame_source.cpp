#include "tarvelo/io/frame_source.hpp"

namespace tarvelo::core {

bool FrameSource::skip() {
  Structure ignored;
  return next(ignored);
}

}  // namespace tarvelo::core
