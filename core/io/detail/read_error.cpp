#include "tarvelo/io/detail/read_error.hpp"

#include "tarvelo/io/unsupported_feature.hpp"

#include <stdexcept>

namespace tarvelo::core::detail {

void failAt(const LineReader& lines, const std::string& problem) {
  throw std::runtime_error("Line " + std::to_string(lines.lineNumber()) + " of '" + lines.path() +
                           "': " + problem + ".");
}

void failAtEnd(const LineReader& lines, const std::string& expected) {
  throw std::runtime_error("'" + lines.path() + "' ends after line " + std::to_string(lines.lineNumber()) +
                           ": expected " + expected + ".");
}

void unsupportedAt(const LineReader& lines, const std::string& feature) {
  throw UnsupportedFeature("Line " + std::to_string(lines.lineNumber()) + " of '" + lines.path() +
                           "': " + feature + " is not read natively.");
}

}  // namespace tarvelo::core::detail
