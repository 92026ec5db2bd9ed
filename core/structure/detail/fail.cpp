#include "tarvelo/structure/detail/fail.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tarvelo::core::detail {
namespace {

// strerror_r comes in two flavours: GNU's returns the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* reasonText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* reasonText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

}  // namespace

void fail(std::string message) { throw std::runtime_error(std::move(message)); }

void failIn(const std::string& context, const std::string& reason) { fail(context + ":\n" + reason); }

std::string fileFailure(std::string_view action, std::string_view path) {
  std::string message = "Could not ";
  message.append(action).append(" '").append(path).append("'.");
  return message;
}

std::string fileFailure(std::string_view action, std::string_view path, std::string_view reason) {
  std::string message = "Could not ";
  message.append(action).append(" '").append(path).append("': ").append(reason).append(".");
  return message;
}

std::string systemReason(int errorNumber) {
  // strerror itself may share one buffer between threads, and files are read on several.
  char buffer[256] = {};
  return reasonText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
}

void failOnFile(std::string_view action, std::string_view path, int errorNumber) {
  fail(fileFailure(action, path, systemReason(errorNumber)));
}

}  // namespace tarvelo::core::detail
