#pragma once

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <memory>

namespace tarvelo::core::detail {

/// GROMACS .gro: nm to Å.
std::unique_ptr<FrameSource> gromacsFrames(std::unique_ptr<LineReader> lines);

}  // namespace tarvelo::core::detail
