#pragma once

#include "tarvelo/core_export.hpp"

#include <stdexcept>

namespace tarvelo::core {

/// A file uses a feature a native reader does not handle: the caller reads the file with ASE instead.
struct TARVELO_CORE_EXPORT UnsupportedFeature : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tarvelo::core
