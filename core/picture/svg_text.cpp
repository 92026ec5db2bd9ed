#include "tarvelo/picture/detail/svg_text.hpp"

#include <charconv>
#include <cmath>

namespace tarvelo::core::svg {

void appendInteger(std::string& out, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendFixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc{}) {
    // Beyond any drawing's range; clamp rather than write nothing.
    result =
        std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -1e15 : 1e15, std::chars_format::fixed, 0);
  }
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.size() > 1 && text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
    text.remove_prefix(1);
  out.append(text);
}

std::string fixed(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters other than tab and newline are not allowed in XML 1.0.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') {
          out += ' ';
        } else {
          out += ch;
        }
    }
  }
}

void appendText(std::string& out, double x, double y, const std::string& attributes,
                const std::string& body) {
  out += "<text x=\"";
  appendFixed(out, x, 1);
  out += "\" y=\"";
  appendFixed(out, y, 1);
  out += '"';
  out += attributes;
  out += '>';
  out += body;
  out += "</text>\n";
}

void appendPrologue(std::string& out, double width, double height) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendFixed(out, width, 0);
  out += "\" height=\"";
  appendFixed(out, height, 0);
  out += "\" viewBox=\"0 0 ";
  appendFixed(out, width, 0);
  out += ' ';
  appendFixed(out, height, 0);
  out += "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"13\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
}

}  // namespace tarvelo::core::svg
