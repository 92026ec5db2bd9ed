/*
 * Splits CIF lines into tokens, reads numbers from them, looks up columns, and decides how a value
 * has to be quoted when it is written. On the reading side the tokenizer strips the quotes, and
 * the number parsers report failure or return the caller's fallback for null marks and unreadable
 * text. On the writing side one analysis of the text feeds both the choice of quotes and the
 * reason for a refusal, so the two agree. That analysis follows what the tokenizer here can read
 * back. The functions keep no state, and the views they return point into the caller's line.
 */
#include "tarvelo/pdbx/cif_tokens.hpp"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <system_error>

namespace tarvelo::core {

namespace {

// The six white-space characters of the C locale.
constexpr bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Vertical tab and form feed are missing here, so trimCifLine leaves them at the ends of a line
// although the tokenizer splits at them.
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
  // The vector can be reused from line to line. Its tokens are views into `line` and become
  // invalid with that buffer.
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
        // Without a closing quote the rest of the line is the token, trailing blanks included.
        tokens.push_back(line.substr(i + 1));
        return;
      }
      // Two quotes with nothing between them still add an empty token, so the values after it keep
      // their column positions.
      tokens.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      // A quote inside a bare word is an ordinary character: O5' stays one token. Only a quote at
      // the start of a token opens a quoted one.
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
  // Copies the views into strings, so these tokens do not depend on `line`.
  return {views.begin(), views.end()};
}

// The tokenizer drops quotes, so a quoted "." arrives here looking like a bare one and is null
// too. For that reason analyzeToken refuses such a text instead of quoting it.
bool isCifNull(std::string_view text) { return text.empty() || text == "." || text == "?"; }

bool parseCifNumber(std::string_view text, double& value) {
  if (isCifNull(text)) return false;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
  // hand.
  if (i < text.size() && text[i] == '+') ++i;
  double number = 0.0;
  const char* first = text.data() + i;
  const auto [end, error] =
      std::from_chars(first, text.data() + text.size(), number, std::chars_format::general);
  // Parsing stops at the first character that cannot belong to the number, so "1.234(5)" gives
  // 1.234. On failure, a number out of double's range included, `value` keeps what it held.
  if (error != std::errc() || end == first) return false;
  value = number;
  return true;
}

double parseCifDouble(std::string_view text, double fallback) {
  double value = 0.0;
  return parseCifNumber(text, value) ? value : fallback;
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
    // From below the limit, one more digit gives at most 2147483648 * 10 + 9 = 21474836489, far
    // inside 64 bits. Later digits are passed over without being added.
    if (magnitude < limit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  // No digit at all, as in "+" or "abc", is a failure; text after the digits is ignored, so "12.7"
  // gives 12.
  if (i == firstDigit) return fallback;
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Compared in 64 bits before narrowing: "-2147483648" is accepted, "2147483648" gives the
  // fallback.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(value);
}

namespace {

enum class TokenProblem {
  None,
  LineFeed,
  Null,
  ControlCharacter,
  NotUtf8,
  QuotedHoldsBoth,
  ReservedHoldsBoth
};

// Only `text` is folded to lower case, and only its ASCII letters, so `word` must be given in
// lower case.
bool startsWithWordIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
  }
  return true;
}

// Words and characters that CIF readers take for names, comments, keywords or text fields.
bool isReservedStart(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '_':
    case '#':
    case '$':
    case '[':
    case ']':
    case ';': return true;
    default: break;
  }
  // These match as prefixes in any case, so "Data_x" and "loop_1" count as reserved too.
  for (const std::string_view word : {"data_", "save_", "loop_", "global_", "stop_"})
    if (startsWithWordIgnoringCase(text, word)) return true;
  return false;
}

// Length of the well-formed UTF-8 sequence at the start of `text`; 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // `text` must not be empty, since its first byte is read before any length test.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // Bounds for the second byte alone. Some lead bytes narrow them: E0 and F0 to shut out overlong
  // forms, F4 to stay within U+10FFFF. Any later byte may be 80 to BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// `needsQuotes` has a meaning only when `problem` is None.
struct TokenAnalysis {
  TokenProblem problem = TokenProblem::None;
  bool needsQuotes = false;
};

TokenAnalysis analyzeToken(std::string_view text) {
  TokenAnalysis result;
  if (text == "." || text == "?") return {TokenProblem::Null, false};
  bool lineFeed = false;
  bool control = false;
  bool notUtf8 = false;
  bool nonAscii = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(text.substr(i));
      if (length == 0) {
        notUtf8 = true;
        // Steps over a single byte and scans on, because a line feed or control character further
        // along takes precedence as the reported problem.
        ++i;
      } else {
        nonAscii = true;
        i += length;
      }
      continue;
    }
    if (c == '\n') lineFeed = true;
    if ((c < 0x20 && c != '\t') || c == 0x7F) control = true;
    // Of the tokenizer's separators only these two can be quoted; the other four count as control
    // characters and make the text unwritable.
    if (c == ' ' || c == '\t') result.needsQuotes = true;
    ++i;
  }
  // The order matters: a line feed has also set `control`, and has to be reported as a line feed.
  if (lineFeed) return {TokenProblem::LineFeed, false};
  if (control) return {TokenProblem::ControlCharacter, false};
  if (notUtf8) return {TokenProblem::NotUtf8, false};
  const bool leadingQuote = !text.empty() && (text.front() == '\'' || text.front() == '"');
  result.needsQuotes = result.needsQuotes || leadingQuote;
  const bool wantsQuotes = nonAscii || isReservedStart(text);
  // Both quote characters matter only if the text must be quoted: a'b"c is written bare, while the
  // same text with a space in it, or with a leading underscore, cannot be written.
  const bool bothQuotes =
      text.find('\'') != std::string_view::npos && text.find('"') != std::string_view::npos;
  if (bothQuotes && result.needsQuotes)
    result.problem = TokenProblem::QuotedHoldsBoth;
  else if (bothQuotes && wantsQuotes)
    result.problem = TokenProblem::ReservedHoldsBoth;
  result.needsQuotes = result.needsQuotes || wantsQuotes;
  return result;
}

}  // namespace

CifQuoting cifQuotingFor(std::string_view text) {
  const TokenAnalysis analysis = analyzeToken(text);
  if (analysis.problem != TokenProblem::None) return CifQuoting::Impossible;
  if (!analysis.needsQuotes) return CifQuoting::Bare;
  // The tokenizer ends a quoted token at the next quote of the same kind, so the enclosing quote
  // must not occur in the text: a b gets single quotes, O5' x gets double ones. A text with both
  // kinds was ruled out above.
  if (text.find('\'') == std::string_view::npos) return CifQuoting::SingleQuotes;
  return CifQuoting::DoubleQuotes;
}

std::string cifUnwritableReason(std::string_view text) {
  switch (analyzeToken(text).problem) {
    case TokenProblem::None: return {};
    case TokenProblem::LineFeed:
    case TokenProblem::QuotedHoldsBoth:
      return "it holds a line feed, or white space and both quote characters";
    case TokenProblem::Null: return "it is a null mark (\".\" or \"?\"), which reads back as no value";
    case TokenProblem::ControlCharacter: return "it holds a control character";
    case TokenProblem::NotUtf8: return "it is not valid UTF-8";
    case TokenProblem::ReservedHoldsBoth:
      return "it must be quoted (it begins with a character or word that CIF reserves, or holds "
             "characters outside ASCII) but holds both quote characters";
  }
  return {};
}

std::string cifColumn(const std::vector<std::string>& row, const CifColumnTable& columns,
                      const std::string& name) {
  const auto found = columns.find(name);
  // An unknown name, a negative position and a row that is too short all give an empty string,
  // which isCifNull takes for null, so the number parsers then return their fallback.
  if (found == columns.end() || found->second < 0) return {};
  const auto position = static_cast<std::size_t>(found->second);
  return position < row.size() ? row[position] : std::string();
}

}  // namespace tarvelo::core
