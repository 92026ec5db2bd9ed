// Token rules on arbitrary bytes: no fault, the view and string tokenizers agree, integers
// parse as strtol does, and every text the writer's quoting accepts reads back as one token.
#include "tarvelo/pdbx/cif_tokens.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tarvelo::core;

void check(bool condition) {
  if (!condition) std::abort();
}

// Takes what strtol takes, so leading blanks, a sign and trailing text are allowed: "12abc" gives
// 12, while "abc" moves end nowhere and gives the fallback.
int strtolReference(const std::string& text, int fallback) {
  if (isCifNull(text)) return fallback;
  // strtol sets errno on overflow but never clears it, so an ERANGE from an earlier call would
  // otherwise be taken for this one's.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Where long has 64 bits, "3000000000" parses without ERANGE, and only the comparison with
  // INT_MAX turns it into the fallback.
  if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return fallback;
  return static_cast<int>(value);
}

void checkValue(const std::string& text) {
  (void)parseCifDouble(text, 0.0);
  // strtol sees the text only up to its first NUL byte, so texts that hold one are not compared.
  if (text.find('\0') == std::string::npos) check(parseCifInt(text, -17) == strtolReference(text, -17));
}

void checkQuoting(const std::string& text) {
  const CifQuoting quoting = cifQuotingFor(text);
  if (quoting == CifQuoting::Impossible || text.empty()) return;
  std::string token = text;
  if (quoting == CifQuoting::SingleQuotes) token = "'" + text + "'";
  if (quoting == CifQuoting::DoubleQuotes) token = "\"" + text + "\"";
  // With a plain token on either side, a quote that closes too early or too late shows as a wrong
  // count or a changed middle token.
  const std::vector<std::string> tokens = tokenizeCifLine("ATOM " + token + " 1");
  check(tokens.size() == 3 && tokens[1] == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> tokens = tokenizeCifLine(line);
  std::vector<std::string_view> views;
  tokenizeCifLine(std::string_view(line), views);
  check(tokens.size() == views.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    check(tokens[i] == views[i]);
    total += tokens[i].size();
    checkValue(tokens[i]);
  }
  check(total <= line.size());
  checkValue(line);
  check(trimCifLine(line).size() <= line.size());
  checkQuoting(line);
  return 0;
}
