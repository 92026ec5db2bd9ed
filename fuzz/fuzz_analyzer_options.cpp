// The analyzer's command line on arbitrary arguments (the input split at NUL bytes): no fault,
// only the three documented outcomes, and an option is never taken as another option's value.
#include "analyzer_options.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tarvelo::tools::AnalyzerOptions;
using tarvelo::tools::ParsedCommandLine;

void check(bool condition) {
  if (!condition) std::abort();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool given(const std::vector<std::string>& arguments, const std::string& joined) {
  for (const std::string& argument : arguments)
    if (argument == joined) return true;
  return false;
}

// A value that starts with "--" came joined to its option ("--output=--x"), never on its own.
void checkValue(const std::vector<std::string>& arguments, const char* option, const std::string& value) {
  if (startsWith(value, "--")) check(given(arguments, std::string(option) + "=" + value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0)
      arguments.emplace_back();
    else
      arguments.back().push_back(static_cast<char>(data[k]));
  }
  if (size == 0) arguments.clear();

  const ParsedCommandLine parsed = tarvelo::tools::parseAnalyzerCommandLine(arguments);
  if (!parsed.options) {
    check(parsed.exitStatus == 0 || parsed.exitStatus == 1 || parsed.exitStatus == 2);
    // Help and version go to standard output, everything else to standard error, as one message.
    check(parsed.exitStatus == 0 ? !parsed.standardOutput.empty() && parsed.standardError.empty()
                                 : parsed.standardOutput.empty() && !parsed.standardError.empty());
    check(parsed.standardError.empty() || parsed.standardError.back() == '\n');
    return 0;
  }
  const AnalyzerOptions& options = *parsed.options;
  check(parsed.exitStatus == 0 && parsed.standardOutput.empty() && parsed.standardError.empty());
  check(!options.path.empty() || given(arguments, ""));
  check(options.threads >= 0 && options.threads <= 1024);
  checkValue(arguments, "--output", options.output);
  checkValue(arguments, "--annotate", options.annotate);
  checkValue(arguments, "--svg", options.svgDirectory);
  checkValue(arguments, "--atom-style", options.atomStyle);
  checkValue(arguments, "--index", options.selection.text);
  return 0;
}
