/*
 * Declares the factory that takes ownership of a line reader and hands back a FrameSource over it.
 */
#pragma once

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"

#include <memory>

namespace tarvelo::core::detail {

std::unique_ptr<FrameSource> lammpsDataFrames(std::unique_ptr<LineReader> lines, const ReadOptions& options);

}  // namespace tarvelo::core::detail
