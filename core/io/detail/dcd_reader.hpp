#pragma once

#include "tarvelo/io/detail/binary_input.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <memory>

namespace tarvelo::core::detail {

/// CHARMM, NAMD and LAMMPS DCD: either byte order, 32- or 64-bit record markers, with or without
/// the unit-cell block. The header is read here: a bad header throws std::runtime_error.
std::unique_ptr<FrameSource> dcdFrames(std::unique_ptr<BinaryInput> input);

}  // namespace tarvelo::core::detail
