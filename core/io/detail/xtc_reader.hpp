#pragma once

#include "tarvelo/io/detail/binary_input.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <memory>

namespace tarvelo::core::detail {

/// GROMACS XTC, coordinates decompressed by xtcCoordinates; nm to Å.
std::unique_ptr<FrameSource> xtcFrames(std::unique_ptr<BinaryInput> input);

}  // namespace tarvelo::core::detail
