/*
 * Builds SVG markup piece by piece at the end of a string the caller owns. Coordinates and sizes
 * go through appendFixed, whose std::to_chars ignores the locale, so the decimal separator is a
 * point everywhere. appendText copies its attributes and body unchanged, so free text has to pass
 * through appendEscaped first. appendPrologue must come first in the string, and it leaves the svg
 * element open for the caller to close.
 */
#include "tarvelo/picture/detail/svg_text.hpp"

#include <charconv>
#include <cmath>

namespace tarvelo::core::detail::svg {

void appendInteger(std::string& out, long long value) {
  // The longest long long, its minimum, takes 20 characters with the sign, so the conversion
  // cannot run out of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendFixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // Fixed notation writes out every digit: 1e300 would need 301 and fails here, while 1e20 still
  // fits and is kept.
  if (result.ec != std::errc{}) {
    // Beyond any drawing's range; clamp rather than write nothing.
    result =
        std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -1e15 : 1e15, std::chars_format::fixed, 0);
  }
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // A small negative value rounds to a signed zero: -0.04 with one decimal gives "-0.0" and is
  // written "0.0", while "-0.5" keeps its sign.
  if (text.size() > 1 && text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
    text.remove_prefix(1);
  out.append(text);
}

std::string fixed(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

namespace {

/// Length of the well-formed UTF-8 sequence at the start of text; 0 when it is not one.
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // Needs a non-empty text.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range (no overlongs, no surrogates)
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // Anything higher would lie beyond U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test comes first, so a sequence cut off by the end of the text is rejected before its
  // missing bytes are read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return length;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char ch = text[k];
    if (static_cast<unsigned char>(ch) >= 0x80) {
      // A file name need not be UTF-8, but XML must be: a byte that is not stands as U+FFFD.
      const std::size_t length = utf8Length(text.substr(k));
      // Only the one bad byte is replaced and the scan resumes at the next: C3 41 gives U+FFFD,
      // then "A".
      if (length == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.substr(k, length));
        // The loop's own increment steps over the last byte.
        k += length - 1;
      }
      continue;
    }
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
  // Follows the closing quote directly, so non-empty attributes must start with a space.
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
  // Painted first, so it lies behind everything appended later.
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
}

}  // namespace tarvelo::core::detail::svg
