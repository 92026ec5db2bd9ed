// The command line alone: what parseAnalyzerCommandLine makes of the arguments.
#include "analyzer_options.hpp"

#include "tarvelo/analysis/analysis_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelo::test {
namespace {

using tarvelo::tools::parseAnalyzerCommandLine;

// Values the run cannot take, and an option written where a value belongs, are one line and
// exit 2, naming the option.
TEST(AnalyzerOptions, ThreadCapsAndOptionsAsValuesAreArgumentErrors) {
  const struct {
    std::vector<std::string> arguments;
    const char* named;
  } cases[] = {
      {{"in.xyz", "--threads", "1025"}, "--threads takes at most 1024 threads, not '1025'."},
      {{"in.xyz", "--threads", "100000"}, "at most 1024"},
      {{"in.xyz", "--threads", "99999999999999999999"}, "at most 1024"},
      {{"in.xyz", "--threads=70000"}, "at most 1024"},
      {{"in.xyz", "--threads", "0"}, "--threads needs a whole number of at least 1, not '0'."},
      {{"in.xyz", "--svg", "--output", "x"},
       "--svg: '--output' is an option, not a value; write --svg=--output for a value that starts with --."},
      {{"in.xyz", "--output", "--svg", "x"}, "write --output=--svg"},
      {{"in.xyz", "--annotate", "--progress"}, "--annotate: '--progress' is an option"},
      {{"in.xyz", "--index", "--threads", "2"}, "--index: '--threads' is an option"},
      {{"in.xyz", "--threads", "--", "2"}, "--threads: '--' is an option"},
      {{"in.xyz", "--report", "--help"}, "--report: '--help' is an option"},
      {{"in.xyz", "--ring-sizes", "--svg", "x"}, "--ring-sizes: '--svg' is an option"},
      {{"in.xyz", "--output=", "--svgx"}, "--output: the value after '=' is empty."},
      {{"in.xyz", "--svg=", "x"}, "--svg: the value after '=' is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const auto parsed = parseAnalyzerCommandLine(c.arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exitStatus, 2);
    EXPECT_NE(parsed.standardError.find(c.named), std::string::npos) << parsed.standardError;
    EXPECT_EQ(parsed.standardError.find('\n'), parsed.standardError.size() - 1) << parsed.standardError;
  }
}

// Joined to its option a value may start with "--"; a single dash starts a value anyway.
TEST(AnalyzerOptions, ValuesThatLookLikeOptionsAreTakenWhenJoined) {
  const auto parsed = parseAnalyzerCommandLine(
      {"in.xyz", "--output=--svg", "--svg=--pictures", "--index", "-2:", "--threads", "1024"});
  ASSERT_TRUE(parsed.options) << parsed.standardError;
  EXPECT_EQ(parsed.options->output, "--svg");
  EXPECT_EQ(parsed.options->svgDirectory, "--pictures");
  EXPECT_EQ(parsed.options->selection.text, "-2:");
  EXPECT_EQ(parsed.options->threads, core::maxAnalysisThreads);
}

}  // namespace
}  // namespace tarvelo::test
