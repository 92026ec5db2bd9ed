/*
 * Turns a problem met while reading into an exception whose message names the path and the line.
 * The exception type tells callers what happened: InputEndsInsideFrame for input that stops too
 * early, FormatError for a bad line, UnsupportedFeature for content that is not read natively.
 */
#include "tarvelo/io/detail/read_error.hpp"

#include "tarvelo/io/detail/memory_budget.hpp"
#include "tarvelo/io/input_ends_inside_frame.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/structure/detail/fail.hpp"

namespace tarvelo::core::detail {
namespace {

// Adds the closing full stop itself, so problem is passed without one.
std::string atLine(std::uint64_t lineNumber, const std::string& path, const std::string& problem) {
  return "Line " + std::to_string(lineNumber) + " of '" + path + "': " + problem + ".";
}

}  // namespace

void requireMemoryFor(const LineReader& lines, std::int64_t atoms) {
  if (atoms <= 0) return;
  // An empty string means the count fits; otherwise the text completes the sentence begun in the
  // message.
  if (const std::string beyond = atomsBeyondMemory(static_cast<std::uint64_t>(atoms)); !beyond.empty())
    fail(atLine(lines.lineNumber(), lines.path(), "the frame declares " + beyond));
}

void failAt(const LineReader& lines, const std::string& problem) {
  // A last line without its line break is one the writer has not finished.
  if (lines.endsInsideLastLine()) throw InputEndsInsideFrame(atLine(lines.lineNumber(), lines.path(), problem));
  failAt(lines.lineNumber(), lines.path(), problem);
}

void failAt(std::uint64_t lineNumber, const std::string& path, const std::string& problem) {
  failAs<FormatError>(atLine(lineNumber, path, problem));
}

void failAtEnd(const LineReader& lines, const std::string& expected) {
  throw InputEndsInsideFrame("'" + lines.path() + "' ends after line " + std::to_string(lines.lineNumber()) +
                             ": expected " + expected + ".");
}

// Unlike failAt, this does not ask whether the last line has its line break: the line with the
// count may be complete while the data it announces is cut short.
void failBeyondEnd(const LineReader& lines, const std::string& problem) {
  throw InputEndsInsideFrame(atLine(lines.lineNumber(), lines.path(), problem));
}

void unsupportedAt(const LineReader& lines, const std::string& feature) {
  throw UnsupportedFeature(atLine(lines.lineNumber(), lines.path(), feature + " is not read natively"));
}

}  // namespace tarvelo::core::detail
