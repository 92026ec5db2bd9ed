// The command line alone: what parseAnalyzerCommandLine makes of the arguments.
#include "analyzer_options.hpp"

#include "tarvelo/analysis/analysis_options.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace tarvelo::test {
namespace {

using tarvelo::test::TempDir;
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

// What was probably meant, when the format argument is no format or an option comes twice: one
// line, exit 2, saying it.
TEST(AnalyzerOptions, MisplacedArgumentsSayWhatWasMeant) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"in.data", "--elements", "C", "O", "H"},
       "'O' is taken as the file format, but it is an element: elements are written joined by commas, as in "
       "--elements C,O,H."},
      {{"in.data", "--elements", "C,O", "H"}, "as in --elements C,O,H."},
      {{"in.data", "C,O,H"}, "'C,O,H' is taken as the file format, but it is a list of elements: elements are "
                             "written joined by commas, as in --elements C,O,H."},
      {{"in.data", "--types", "1=C", "2=O", "3=H"},
       "'2=O' is taken as the file format, but it maps atom types to elements: the map is written joined by "
       "commas, as in --types 1=C,2=O,3=H."},
      {{"run1.xyz", "run2.xyz"},
       "'run2.xyz' is taken as the file format, but it looks like a second file; the analyzer reads one file "
       "per run (after the file may come an ASE format name, such as extxyz)."},
      {{"run1.xyz", "out/run2"}, "it looks like a second file"},
      {{"in.xyz", "--output", "a.json", "--threads", "2", "--output=b.json"}, "--output is given twice; give it once."},
      {{"in.xyz", "--svg", "p", "--index", "1", "--svg", "q"}, "--svg is given twice"},
      {{"in.xyz", "--elements=C", "--elements", "O"}, "--elements is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const auto parsed = parseAnalyzerCommandLine(c.arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exitStatus, 2);
    EXPECT_NE(parsed.standardError.find(c.message), std::string::npos) << parsed.standardError;
    EXPECT_EQ(parsed.standardError.find('\n'), parsed.standardError.size() - 1) << parsed.standardError;
  }
  // A capitalised name that is a file here (as VASP's are) is a second file; one that is not
  // stays a format name, for ASE to refuse.
  const TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  dir.write("CONTCAR", "");
  const auto second = parseAnalyzerCommandLine({"POSCAR", "CONTCAR"});
  const auto unknown = parseAnalyzerCommandLine({"POSCAR", "OUTCAR"});
  std::filesystem::current_path(before);
  EXPECT_EQ(second.exitStatus, 2);
  EXPECT_NE(second.standardError.find("'CONTCAR' is taken as the file format, but it looks like a second file"),
            std::string::npos);
  ASSERT_TRUE(unknown.options) << unknown.standardError;
  EXPECT_EQ(unknown.options->format, "OUTCAR");

  // Format names stay formats, also when an option follows.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"in.txt", "lammps-dump-text", "--elements", "C,O,H"},
        {"in.txt", "extxyz", "ignored"}, {"in.txt", "extxyz", "--progress", "--progress"}}) {
    const auto parsed = parseAnalyzerCommandLine(arguments);
    ASSERT_TRUE(parsed.options) << parsed.standardError;
    EXPECT_EQ(parsed.options->format, arguments[1]);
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
