#pragma once

// The readers of the format table.

#include "tarvelo/io/detail/binary_input.hpp"
#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"
#include "tarvelo/io/trajectory_formats.hpp"

#include <memory>
#include <string_view>

namespace tarvelo::core::detail {

using TextReader = std::unique_ptr<FrameSource> (*)(std::unique_ptr<LineReader> lines, const ReadOptions& options);
using BinaryReader = std::unique_ptr<FrameSource> (*)(std::unique_ptr<BinaryInput> input);
using ContentTest = bool (*)(std::string_view head);

/// The reader of a text format of the table; null for any other name.
TextReader textReaderOf(std::string_view name);
/// The reader of a binary format of the table that reads from a BinaryInput (NetCDF opens its file
/// itself); null for any other name.
BinaryReader binaryReaderOf(std::string_view name);

/// The unit of length of a format of the table, in Å: what its reader multiplies lengths by.
double angstromsPerLengthOf(std::string_view name);

/// The test on a file's first bytes that tells a binary format of the table; null for another name.
ContentTest contentTestOf(std::string_view name);

/// The binary format whose extension ends the path (in any case); null for none.
const TrajectoryFormat* binaryFormatOfExtension(std::string_view path);

}  // namespace tarvelo::core::detail
