#pragma once

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <memory>

namespace tarvelo::core::detail {

/// POSCAR and CONTCAR: one frame.
std::unique_ptr<FrameSource> vaspFrames(std::unique_ptr<LineReader> lines);
/// XDATCAR: the frames of a VASP run.
std::unique_ptr<FrameSource> xdatcarFrames(std::unique_ptr<LineReader> lines);

}  // namespace tarvelo::core::detail
