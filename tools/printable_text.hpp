#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvelo::tools {

/// The text with control characters written as escapes (\n, \r, \t, \x01, \x7f), so that a file
/// name or an option value can neither split a one-line message nor forge a line of its own.
std::string printable(std::string_view text);

/// The message with every occurrence of each of the texts replaced by its printable form.
std::string withPrintable(std::string message, std::initializer_list<std::string_view> texts);

}  // namespace tarvelo::tools
