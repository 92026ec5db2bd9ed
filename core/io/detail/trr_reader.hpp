#pragma once

#include "tarvelo/io/detail/binary_input.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <memory>

namespace tarvelo::core::detail {

/// GROMACS TRR, single or double precision; nm to Å. Frames without positions are passed over.
std::unique_ptr<FrameSource> trrFrames(std::unique_ptr<BinaryInput> input);

}  // namespace tarvelo::core::detail
