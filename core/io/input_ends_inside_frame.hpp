#pragma once

// A file that ends inside a frame: a run may still be writing it. The frames before it are whole,
// so a reader says so by the type of its error, and the caller may keep what it read.

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/errors.hpp"

#include <string>

namespace tarvelo::core {

/// Thrown by a reader whose input ends inside a frame (the file ends where the frame needs more,
/// or inside its last line); the message says where. A compressed stream cut short, or corrupt
/// data, is another FormatError.
struct TARVELO_CORE_EXPORT InputEndsInsideFrame : FormatError {
  /// Where the input ends, said by `message`.
  explicit InputEndsInsideFrame(const std::string& message) : FormatError(message) {}
};

}  // namespace tarvelo::core
