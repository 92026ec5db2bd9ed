#pragma once

// The one way the library throws its failures: std::runtime_error with a full sentence. The
// message shapes that several modules share are built here, so each is written once.

#include <string>
#include <string_view>

namespace tarvelo::core::detail {

/// Throws std::runtime_error(message).
[[noreturn]] void fail(std::string message);

/// Throws std::runtime_error "<context>:\n<reason>": what the caller was doing, then why it failed.
[[noreturn]] void failIn(const std::string& context, const std::string& reason);

/// "Could not <action> '<path>'."; callers may add a sentence that says why.
std::string fileFailure(std::string_view action, std::string_view path);

/// "Could not <action> '<path>': <reason>."
std::string fileFailure(std::string_view action, std::string_view path, std::string_view reason);

/// The system's description of an errno value, e.g. "No such file or directory".
std::string systemReason(int errorNumber);

/// Throws std::runtime_error "Could not <action> '<path>': <system's reason>." for errno value.
[[noreturn]] void failOnFile(std::string_view action, std::string_view path, int errorNumber);

}  // namespace tarvelo::core::detail
