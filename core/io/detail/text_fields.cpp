#include "tarvelo/io/detail/text_fields.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace tarvelo::core::detail {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Python allows single underscores between digits only; copies the digits without them.
bool dropUnderscores(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      if (i == 0 || i + 1 == text.size() || !isDigit(text[i - 1]) || !isDigit(text[i + 1])) return false;
      continue;
    }
    out.push_back(text[i]);
  }
  return true;
}

}  // namespace

std::string_view strip(std::string_view text) {
  while (!text.empty() && isPythonSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isPythonSpace(text.back())) text.remove_suffix(1);
  return text;
}

void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    while (p < end && isPythonSpace(*p)) ++p;
    if (p == end) return;
    const char* start = p;
    while (p < end && !isPythonSpace(*p)) ++p;
    fields.emplace_back(start, static_cast<std::size_t>(p - start));
  }
}

bool parseFloat(std::string_view text, double& value) {
  text = strip(text);
  if (text.empty()) return false;
  std::string cleaned;
  if (text.find('_') != std::string_view::npos) {
    if (!dropUnderscores(text, cleaned)) return false;
    text = cleaned;
  }
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  }
  // from_chars would take "nan(...)" as well; Python does not.
  if (text.find('(') != std::string_view::npos) return false;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (end != text.data() + text.size()) return false;
  if (error == std::errc::result_out_of_range) {
    // Python rounds to infinity or zero like strtod; from_chars leaves the value alone.
    bool exponentNegative = false;
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') exponentNegative = true;
    parsed = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    return false;
  }
  value = negative ? -parsed : parsed;
  return true;
}

bool parseInt(std::string_view text, std::int64_t& value) {
  text = strip(text);
  if (text.empty()) return false;
  std::string cleaned;
  if (text.find('_') != std::string_view::npos) {
    if (!dropUnderscores(text, cleaned)) return false;
    text = cleaned;
  }
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    if (!isDigit(c)) return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      overflow = true;
    else
      magnitude = magnitude * 10 + digit;
  }
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (overflow || magnitude > largest) magnitude = largest;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t longest = 40;
  std::string out = "'";
  out.append(text.substr(0, longest));
  if (text.size() > longest) out += "...";
  out += "'";
  return out;
}

}  // namespace tarvelo::core::detail
