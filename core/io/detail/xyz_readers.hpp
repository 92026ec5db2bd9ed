#pragma once

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <memory>

namespace tarvelo::core::detail {

/// Extended XYZ: the comment line's Lattice, pbc, Properties and time.
std::unique_ptr<FrameSource> extxyzFrames(std::unique_ptr<LineReader> lines);
/// Plain XYZ: symbols and positions only.
std::unique_ptr<FrameSource> xyzFrames(std::unique_ptr<LineReader> lines);

}  // namespace tarvelo::core::detail
