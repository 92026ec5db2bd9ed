#pragma once

#include "tarvelo/io/frame_source.hpp"

#include <memory>
#include <string>

namespace tarvelo::core::detail {

/// AMBER-convention NetCDF through libnetcdf, which opens the file itself (a regular file);
/// any frame is read directly. A file that libnetcdf cannot open or that does not follow the
/// convention throws std::runtime_error.
std::unique_ptr<FrameSource> netcdfFrames(const std::string& path);
/// The same from bytes held in memory (for fuzzing); `name` stands for the path in messages.
std::unique_ptr<FrameSource> netcdfFramesOfBytes(std::string bytes, const std::string& name);

}  // namespace tarvelo::core::detail
