/*
 * Makes text fit for a one-line message: printable() escapes control characters, and
 * withPrintable() applies it to chosen pieces of a finished message.
 */
#include "printable_text.hpp"

#include <cstdio>

namespace tarvelo::tools {

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // As a signed char, a UTF-8 byte such as 0xc3 would be negative and count as a control
    // character; unsigned, it passes unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      // Four characters, as in \x1b, and the terminating null.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string withPrintable(std::string message, std::initializer_list<std::string_view> texts) {
  for (const std::string_view text : texts) {
    // An empty text would be found at every position.
    if (text.empty()) continue;
    const std::string shown = printable(text);
    if (shown == text) continue;
    // The search resumes behind the inserted escape, so replaced text is not scanned again.
    for (std::size_t at = message.find(text); at != std::string::npos;
         at = message.find(text, at + shown.size()))
      message.replace(at, text.size(), shown);
  }
  return message;
}

}  // namespace tarvelo::tools
