#pragma once

#include "tarvelo/io/detail/line_reader.hpp"

#include <cstdint>
#include <string>

namespace tarvelo::core::detail {

/// Throws std::runtime_error "Line N of 'path': <problem>." for the last line handed out
/// (InputEndsInsideFrame when that line is the file's last and has no line break).
[[noreturn]] void failAt(const LineReader& lines, const std::string& problem);
/// Throws std::runtime_error "Line N of 'path': <problem>." for a line read earlier.
[[noreturn]] void failAt(std::uint64_t lineNumber, const std::string& path, const std::string& problem);
/// Throws InputEndsInsideFrame "'path' ends after line N: expected <expected>."
[[noreturn]] void failAtEnd(const LineReader& lines, const std::string& expected);
/// Throws InputEndsInsideFrame "Line N of 'path': <problem>." for a count on the last line handed
/// out that the rest of the file cannot hold: the file ends inside the frame the count begins.
[[noreturn]] void failBeyondEnd(const LineReader& lines, const std::string& problem);
/// Throws std::runtime_error "Line N of 'path': the frame declares <count> atoms, which would
/// take ... more than the ... of memory this process may use." when the frame the last line
/// counts could not be held and analysed.
void requireMemoryFor(const LineReader& lines, std::int64_t atoms);
/// Throws UnsupportedFeature "Line N of 'path': <feature> is not read natively."
[[noreturn]] void unsupportedAt(const LineReader& lines, const std::string& feature);

}  // namespace tarvelo::core::detail
