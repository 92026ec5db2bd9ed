#include "tarvelo/io/detail/text_fields.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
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

constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Eight ASCII digits at once (the SWAR method of fast_float and simdjson); false when the eight
// bytes are not all digits.
bool eightDigits(const char* p, std::uint64_t& value) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if ((((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
       0x3333333333333333))
    return false;
  v -= 0x3030303030303030;
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
      32;
  value = v;
  return true;
}

// Runs of digits into the mantissa; false when more than 19 digits would overflow it.
bool addDigits(std::string_view text, std::size_t& i, std::uint64_t& mantissa, int& digits, int& scale) {
  const std::size_t n = text.size();
  std::uint64_t eight = 0;
  while (i + 8 <= n && eightDigits(text.data() + i, eight)) {
    if ((digits += 8) > 19) return false;
    mantissa = mantissa * 100000000 + eight;
    scale += 8;
    i += 8;
  }
  while (i < n && isDigit(text[i])) {
    if (++digits > 19) return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++scale;
    ++i;
  }
  return true;
}

// Plain decimals whose digits make an integer of at most 2^53 and whose exponent is small
// (what simulation codes write): the digits and the power of ten are exact doubles, so one
// multiplication or division rounds correctly, giving the very value of a full conversion.
// False for anything else.
bool fastDecimal(std::string_view text, double& value) {
  std::uint64_t mantissa = 0;
  int digits = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Leading zeros do not count against the 19 digits.
  while (i < n && text[i] == '0') ++i;
  int whole = 0;
  if (!addDigits(text, i, mantissa, digits, whole)) return false;
  bool anyDigit = i > 0;
  int fraction = 0;
  if (i < n && text[i] == '.') {
    ++i;
    if (mantissa == 0)
      while (i < n && text[i] == '0') {
        ++i;
        ++fraction;
        anyDigit = true;
      }
    const std::size_t before = i;
    if (!addDigits(text, i, mantissa, digits, fraction)) return false;
    anyDigit = anyDigit || i > before;
  }
  anyDigit = anyDigit || whole > 0;
  if (!anyDigit) return false;
  int exponent = -fraction;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i == n) return false;
    int e = 0;
    for (; i < n; ++i) {
      if (!isDigit(text[i]) || e > 1000) return false;
      e = e * 10 + (text[i] - '0');
    }
    exponent += negativeExponent ? -e : e;
  }
  if (i != n || exponent < -22 || exponent > 22 || mantissa > (std::uint64_t{1} << 53)) return false;
  const double m = static_cast<double>(mantissa);
  value = exponent < 0 ? m / exactPowersOfTen[-exponent] : m * exactPowersOfTen[exponent];
  return true;
}

}  // namespace

std::string_view strip(std::string_view text) {
  while (!text.empty() && isPythonSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isPythonSpace(text.back())) text.remove_suffix(1);
  return text;
}

namespace {
constexpr auto spaceTable = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = isPythonSpace(static_cast<char>(c));
  return table;
}();
inline bool isSpaceByte(char c) { return spaceTable[static_cast<unsigned char>(c)]; }
}  // namespace

void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  const char* p = line.data();
  const char* const end = p + line.size();
  constexpr std::uint64_t eightSpaces = 0x2020202020202020;
  for (;;) {
    // Columns padded with blanks (printf widths) are passed eight bytes at a time.
    std::uint64_t eight;
    while (p + 8 <= end && (std::memcpy(&eight, p, 8), eight == eightSpaces)) p += 8;
    while (p < end && isSpaceByte(*p)) ++p;
    if (p == end) return;
    const char* start = p;
    while (p < end && !isSpaceByte(*p)) ++p;
    fields.emplace_back(start, static_cast<std::size_t>(p - start));
  }
}

bool parseFloat(std::string_view text, double& value) {
  // Most fields are plain decimals: try them before the general rules.
  {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
    if (fastDecimal(digits, value)) {
      if (negative) value = -value;
      return true;
    }
  }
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

std::string quoted(std::string_view text) { return quotedExcerpt(text, 40); }

}  // namespace tarvelo::core::detail
