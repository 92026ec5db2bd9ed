#pragma once

// What the reader targets check on every input: reading never faults and refuses only with a
// runtime error, the share read never passes 1, and passing over the frames with skip() finds
// as many as reading them did.

#include "tarvelo/io/frame_source.hpp"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tarvelo::fuzzing {

inline void check(bool condition) {
  if (!condition) std::abort();
}

/// Every frame of the source `open()` makes, read or passed over; -1 when the input is refused.
/// `checkFrame` looks at each frame read.
template <class Open, class CheckFrame>
long readAllFrames(const Open& open, bool skipping, const CheckFrame& checkFrame) {
  long frames = 0;
  try {
    const std::unique_ptr<core::FrameSource> source = open();
    core::Structure frame;
    for (;;) {
      const bool more = skipping ? source->skip() : source->next(frame);
      if (!more) break;
      check(source->fractionRead() <= 1.0);
      if (!skipping) checkFrame(frame);
      ++frames;
    }
  } catch (const std::runtime_error&) {
    return -1;
  }
  return frames;
}

/// Reads the frames; where that succeeds, passing over them must find as many.
template <class Open, class CheckFrame>
void checkReadingAndSkipping(const Open& open, const CheckFrame& checkFrame) {
  const long read = readAllFrames(open, false, checkFrame);
  if (read >= 0) check(readAllFrames(open, true, checkFrame) == read);
}

}  // namespace tarvelo::fuzzing
