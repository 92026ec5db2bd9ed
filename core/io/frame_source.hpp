#pragma once

#include "tarvelo/structure/structure.hpp"

namespace tarvelo::core {

/// Frames of one file, one at a time, in file order; never the whole file in memory.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  /// Reads the next frame into `frame`; false at the end. Throws std::runtime_error whose
  /// message names the line number and what was expected.
  virtual bool next(Structure& frame) = 0;
  /// Passes over the next frame without building it (parsing as little as the format allows);
  /// false at the end.
  virtual bool skip();
  /// Share of the input consumed so far, 0..1; negative when unknown (for progress and time left).
  virtual double fractionRead() const { return -1.0; }
};

}  // namespace tarvelo::core
