/*
 * Words the errors of the text readers and throws them. Malformed or truncated text goes to
 * fail(), while valid text without native support becomes UnsupportedFeature.
 */
#include "tarvelo/io/detail/read_error.hpp"

#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/structure/detail/fail.hpp"

namespace tarvelo::core::detail {
namespace {

std::string atLine(std::uint64_t lineNumber, const std::string& path, const std::string& problem) {
  return "Line " + std::to_string(lineNumber) + " of '" + path + "': " + problem + ".";
}

}  // namespace

void failAt(const LineReader& lines, const std::string& problem) {
  failAt(lines.lineNumber(), lines.path(), problem);
}

void failAt(std::uint64_t lineNumber, const std::string& path, const std::string& problem) {
  fail(atLine(lineNumber, path, problem));
}

void failAtEnd(const LineReader& lines, const std::string& expected) {
  fail("'" + lines.path() + "' ends after line " + std::to_string(lines.lineNumber()) + ": expected " +
       expected + ".");
}

void unsupportedAt(const LineReader& lines, const std::string& feature) {
  throw UnsupportedFeature(atLine(lines.lineNumber(), lines.path(), feature + " is not read natively"));
}

}  // namespace tarvelo::core::detail
