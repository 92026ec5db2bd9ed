#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/errors.hpp"

#include <string>

namespace tarvelo::core {

/// A file uses a feature a native reader does not handle: the caller reads the file with ASE instead.
struct TARVELO_CORE_EXPORT UnsupportedFeature : Error {
  /// The feature the reader met, said by `message`.
  explicit UnsupportedFeature(const std::string& message) : Error(ErrorKind::UnsupportedFeature, message) {}
};

}  // namespace tarvelo::core
