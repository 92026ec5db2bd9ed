#include "tarvelo/pdbx/cif_tokens.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tarvelo::core {

namespace {

// The six white-space characters of the C locale.
constexpr bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string_view trimCifLine(std::string_view line) {
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && isLineBlank(line[begin])) ++begin;
  while (end > begin && isLineBlank(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

void tokenizeCifLine(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  const std::size_t size = line.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = line[i];
    if (isSeparator(c)) {
      ++i;
    } else if (c == '\'' || c == '"') {
      const std::size_t close = line.find(c, i + 1);
      if (close == std::string_view::npos) {
        tokens.push_back(line.substr(i + 1));
        return;
      }
      tokens.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      std::size_t end = i + 1;
      while (end < size && !isSeparator(line[end])) ++end;
      tokens.push_back(line.substr(i, end - i));
      i = end;
    }
  }
}

std::vector<std::string> tokenizeCifLine(const std::string& line) {
  std::vector<std::string_view> views;
  tokenizeCifLine(std::string_view(line), views);
  return {views.begin(), views.end()};
}

bool isCifNull(std::string_view text) { return text.empty() || text == "." || text == "?"; }

double parseCifDouble(std::string_view text, double fallback) {
  if (isCifNull(text)) return fallback;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0.0;
  const char* first = text.data() + i;
  const auto [end, error] =
      std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end == first) return fallback;
  return value;
}

int parseCifInt(std::string_view text, int fallback) {
  if (isCifNull(text)) return fallback;
  std::size_t i = 0;
  while (i < text.size() && isSeparator(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Saturates just past the 32-bit range, so that any overlong number is out of range.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 2;
  std::int64_t magnitude = 0;
  const std::size_t firstDigit = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude < limit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (i == firstDigit) return fallback;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(value);
}

CifQuoting cifQuotingFor(std::string_view text) {
  if (text.find('\n') != std::string_view::npos) return CifQuoting::Impossible;
  bool needsQuotes = !text.empty() && (text.front() == '\'' || text.front() == '"');
  for (const char c : text) needsQuotes = needsQuotes || isSeparator(c);
  const bool wantsQuotes = !text.empty() && (text.front() == '_' || text.front() == '#' ||
                                             text.substr(0, 5) == "loop_" || text.substr(0, 5) == "data_");
  if (!needsQuotes && !wantsQuotes) return CifQuoting::Bare;
  if (text.find('\'') == std::string_view::npos) return CifQuoting::SingleQuotes;
  if (text.find('"') == std::string_view::npos) return CifQuoting::DoubleQuotes;
  // Bare, such a text still reads back whole here, though other readers may not.
  return needsQuotes ? CifQuoting::Impossible : CifQuoting::Bare;
}

std::string cifColumn(const std::vector<std::string>& row, const CifColumnTable& columns,
                      const std::string& name) {
  const auto found = columns.find(name);
  if (found == columns.end() || found->second < 0) return {};
  const auto position = static_cast<std::size_t>(found->second);
  return position < row.size() ? row[position] : std::string();
}

}  // namespace tarvelo::core
