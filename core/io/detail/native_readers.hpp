#pragma once

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core::detail {

/// The reader of a native format over the given lines; throws std::runtime_error for a format
/// without a native reader.
std::unique_ptr<FrameSource> nativeFrames(std::unique_ptr<LineReader> lines, const std::string& nativeFormat,
                                          const ReadOptions& options);

/// The native reader of that format over the file; throws std::runtime_error when it cannot be
/// opened or the format has no native reader.
std::unique_ptr<FrameSource> openNativeFrames(const std::string& path, const std::string& nativeFormat,
                                              const ReadOptions& options);

/// Frames of text in memory (for fuzzing); `name` stands for the path in messages.
std::unique_ptr<FrameSource> nativeFramesOfText(std::string_view text, const std::string& nativeFormat,
                                                const ReadOptions& options,
                                                const std::string& name = "input");

/// Empties the frame for reuse, keeping its storage.
void resetFrame(Structure& frame);

/// The atomic number of a symbol as ASE spells it after capitalising ("X" is 0); -1 when ASE
/// knows no such element.
int atomicNumberOfSymbol(std::string_view symbol);
/// The same for a symbol spelt exactly as ASE's table does ("C", "Cl"); -1 otherwise.
int atomicNumberOfExactSymbol(std::string_view symbol);

/// The element of a LAMMPS atom type: typeElements[type - 1], or the type itself as atomic number
/// when no map is given. -1 when the map has no entry for the type (type 0 or below included);
/// -2 when the type is no atomic number.
int elementOfType(std::int64_t type, const std::vector<std::int32_t>& typeElements);

}  // namespace tarvelo::core::detail
