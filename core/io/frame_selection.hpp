#pragma once

// Frames chosen by ASE's index syntax, resolved the way Python's slices are.

#include "tarvelo/core_export.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvelo::core {

/// Frames chosen by ASE's index syntax: "5", "-1", "10:", "::10", "100:200:5".
struct FrameSelection {
  std::optional<std::int64_t> start;  ///< empty = from the first frame
  std::optional<std::int64_t> stop;   ///< empty = to the end
  std::int64_t step = 1;              ///< always positive
  std::string text = ":";             ///< as given, for messages
};

/// The frames [first, stop) taken every step frames, counted from the start of the file.
struct FrameRange {
  std::size_t first = 0;        ///< the first frame taken
  std::size_t stop = SIZE_MAX;  ///< SIZE_MAX = to the end
  std::size_t step = 1;         ///< at least 1
  /// True when the range takes the frame.
  bool contains(std::size_t frame) const {
    return frame >= first && frame < stop && (frame - first) % step == 0;
  }
};

/// Parses ASE's index syntax; a single index i selects i:i+1 as ASE does. Throws
/// std::runtime_error for text that is not a selection, or a step that is zero or negative
/// (frames are read in file order only).
TARVELO_CORE_EXPORT FrameSelection parseFrameSelection(const std::string& text);

/// True when negative bounds make the selection depend on the number of frames.
TARVELO_CORE_EXPORT bool needsFrameCount(const FrameSelection& selection);

/// The frames the selection picks, as Python's slice.indices does; frameCount is needed only
/// when needsFrameCount says so.
TARVELO_CORE_EXPORT FrameRange resolveFrameSelection(const FrameSelection& selection, std::size_t frameCount);

}  // namespace tarvelo::core
