#pragma once

// The one way the library throws its failures: an Error of some kind (a std::runtime_error) with
// a full sentence. The
// message shapes that several modules share are built here, so each is written once. Every
// module, the Python-backed library and the analyzer use it; it is written inline so that each
// library keeps its own hidden copy and no detail name crosses a shared library's boundary.

#include "tarvelo/structure/errors.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelo::core::detail {

/// Throws Error(ErrorKind::Other, message).
[[noreturn]] inline void fail(std::string message) { throw Error(ErrorKind::Other, message); }

/// Throws the kind of Error given, with the message.
template <class Kind>
[[noreturn]] void failAs(const std::string& message) {
  throw Kind(message);
}

/// Throws std::runtime_error "<context>:\n<reason>": what the caller was doing, then why it failed.
[[noreturn]] inline void failIn(const std::string& context, const std::string& reason) {
  fail(context + ":\n" + reason);
}

/// "Could not <action> '<path>'."; callers may add a sentence that says why.
inline std::string fileFailure(std::string_view action, std::string_view path) {
  std::string message = "Could not ";
  message.append(action).append(" '").append(path).append("'.");
  return message;
}

/// "Could not <action> '<path>': <reason>."
inline std::string fileFailure(std::string_view action, std::string_view path, std::string_view reason) {
  std::string message = "Could not ";
  message.append(action).append(" '").append(path).append("': ").append(reason).append(".");
  return message;
}

/// `text` in single quotes for a message, cut after `longest` characters with "...": a token
/// of a hostile file may be as long as the file.
inline std::string quotedExcerpt(std::string_view text, std::size_t longest) {
  std::string out = "'";
  out.append(text.substr(0, longest));
  if (text.size() > longest) out += "...";
  out += "'";
  return out;
}

// strerror_r comes in two flavours: GNU's returns the text, the POSIX one fills the buffer.
[[maybe_unused]] inline const char* strerrorText(const char* text, const char*) { return text; }
[[maybe_unused]] inline const char* strerrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

/// The system's description of an errno value, e.g. "No such file or directory".
inline std::string systemReason(int errorNumber) {
  // strerror itself may share one buffer between threads, and files are read on several.
  char buffer[256] = {};
  return strerrorText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
}

/// Throws FileError "Could not <action> '<path>': <system's reason>." for errno value, as
/// FileNotFoundError when the file does not exist.
[[noreturn]] inline void failOnFile(std::string_view action, std::string_view path, int errorNumber) {
  const std::string message = fileFailure(action, path, systemReason(errorNumber));
  if (errorNumber == ENOENT) throw FileNotFoundError(message);
  throw FileError(message);
}

}  // namespace tarvelo::core::detail
