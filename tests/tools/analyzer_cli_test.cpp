// Runs the installed analyzer as users do and checks its streams and exit status.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <string>

namespace tarvelo::test {
namespace {

using tarvelo::test::readFile;
using tarvelo::test::TempDir;

const std::string benzeneXyz =
    "12\nbenzene\n"
    "C 1.39 0 0\nC 0.695 1.2038 0\nC -0.695 1.2038 0\nC -1.39 0 0\nC -0.695 -1.2038 0\nC 0.695 -1.2038 0\n"
    "H 2.47 0 0\nH 1.235 2.139 0\nH -1.235 2.139 0\nH -2.47 0 0\nH -1.235 -2.139 0\nH 1.235 -2.139 0\n";

const std::string benzeneObject =
    "  {\"rings\": 1, \"intact_rings\": 1, \"intact_fraction\": 1, \"sp2_fraction\": 1, \"domains\": 1, "
    "\"largest_domain_rings\": 1, \"percolates_a\": false, \"percolates_b\": false, \"percolates_c\": false}";

// ASE takes over in frame 150, whose comment line holds a lone carriage return, on a reader
// thread. The run ends after its report, every time: Python is ended on the thread that started
// it, never left waiting at exit for another.
TEST(AnalyzerCli, EndsEveryTimeAfterAseTookOverMidFile) {
  TempDir dir;
  std::string text;
  for (int k = 0; k < 300; ++k) text += k == 150 ? "1\nx\rC 0 0 0\n" : "1\n\nC 0 0 0\n";
  const std::string path = dir.write("lone-cr.xyz", text);
  const CliResult once = analyze(dir, quoted(path));
  ASSERT_EQ(once.status, 0) << once.err;
  ASSERT_EQ(std::count(once.out.begin(), once.out.end(), '{'), 300);
  // 50 runs, ten at a time, each stopped after 60 s: 124 is timeout's status for a hung run.
  const std::string script =
      "for i in $(seq 1 50); do (ASAN_OPTIONS=detect_leaks=0 timeout 60 " + quoted(TARVELO_ANALYZER) + " " +
      quoted(path) + " >/dev/null 2>&1; echo $?) & if [ $((i % 10)) -eq 0 ]; then wait; fi; done; wait";
  const CommandResult runs = runCommand("bash -c " + quoted(script));
  std::string statuses;
  for (int k = 0; k < 50; ++k) statuses += "0\n";
  EXPECT_EQ(runs.output, statuses);
}

// Text frames are parsed on the threads that analyse them: the report, the frame a malformed
// line stops the run at and its message, and ASE reading on from a frame with a lone carriage
// return are the same on one thread as on many.
TEST(AnalyzerCli, TextFramesParsedOnManyThreadsAsOnOne) {
  TempDir dir;
  // Frame `bad` with its first atom line replaced, or with a lone carriage return (which Python
  // reads as a line break) ending its comment line.
  const auto frames = [](int count, int bad, const std::string& badLine) {
    std::string text;
    for (int k = 0; k < count; ++k) {
      text += "12\nframe " + std::to_string(k) + (k == bad && badLine.empty() ? "\r" : "\n");
      std::string atoms = benzeneXyz.substr(benzeneXyz.find("benzene\n") + 8);
      if (k == bad && !badLine.empty()) atoms.replace(0, atoms.find('\n'), badLine);
      text += atoms;
    }
    return text;
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"good.xyz", frames(60, -1, "")},
      {"bad-number.xyz", frames(60, 37, "C 1.39 zero 0")},
      {"lone-cr.xyz", frames(60, 23, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(c.name, c.text);
    const CliResult one = analyze(dir, quoted(path) + " --threads 1 --no-progress");
    for (const char* threads : {"2", "7"}) {
      const CliResult many = analyze(dir, quoted(path) + " --threads " + threads + " --no-progress");
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
    }
    if (std::string(c.name) == "bad-number.xyz")
      EXPECT_NE(one.err.find("Line " + std::to_string(37 * 14 + 3) + " of '" + path + "'"), std::string::npos) << one.err;
    else
      EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '{'), 60) << one.err;
  }
}

TEST(AnalyzerCli, ReportsEveryFrameOfAGoodFile) {
  TempDir dir;
  const std::string path = dir.write("two frames.xyz", benzeneXyz + benzeneXyz);
  const CliResult result = analyze(dir, quoted(path));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "[\n" + benzeneObject + ",\n" + benzeneObject + "\n]\n");

  const std::string renamed = dir.write("benzene.data", benzeneXyz);
  const CliResult explicitFormat = analyze(dir, quoted(renamed) + " xyz ignored-argument");
  EXPECT_EQ(explicitFormat.status, 0) << explicitFormat.err;
  EXPECT_EQ(explicitFormat.out, "[\n" + benzeneObject + "\n]\n");
}

// Under a limit on a user's threads the run ends with a message and status 1, whether the limit
// stops the first thread or one that a worker starts: never an abort. Needs root to run as
// another user (limits bind others only), as the test machine does.
TEST(AnalyzerCli, AThreadLimitIsAnErrorNotACrash) {
  if (::geteuid() != 0 || std::system("command -v setpriv prlimit >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root, setpriv and prlimit";
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  std::string frames;
  for (int k = 0; k < 40; ++k)
    frames += readFile(std::string(TARVELO_EXAMPLES_DIR) + "/graphene-oxide-sheet.extxyz");
  const std::string path = dir.write("frames.extxyz", frames);
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  for (const int limit : {1, 3, 6}) {
    SCOPED_TRACE(limit);
    const CliResult result = analyze(
        dir, quoted(path) + " --threads 200",
        "setpriv --reuid=nobody --regid=nogroup --clear-groups prlimit --nproc=" + std::to_string(limit));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "could not start 200 threads: Resource temporarily unavailable\n");
  }
}

TEST(AnalyzerCli, FramesWithoutCarbonOrAtomsAreWarnedAbout) {
  TempDir dir;
  const std::string benzene = dir.write("benzene.xyz", benzeneXyz);
  const std::string water = dir.write("water.xyz", "3\n\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n");
  const std::string zeros =
      "[\n  {\"rings\": 0, \"intact_rings\": 0, \"intact_fraction\": 0, \"sp2_fraction\": 0, \"domains\": 0, "
      "\"largest_domain_rings\": 0, \"percolates_a\": false, \"percolates_b\": false, \"percolates_c\": "
      "false}\n]\n";
  const struct {
    std::string arguments;
    std::string warning;
  } cases[] = {
      {quoted(water), "warning: frame 0 has no carbon atoms; its report is all zeros\n"},
      // ASE finds no atoms in an XYZ file read as PDB.
      {quoted(benzene) + " proteindatabank", "warning: frame 0 has no atoms; its report is all zeros\n"},
  };
  for (const auto& c : cases) {
    const CliResult result = analyze(dir, c.arguments);
    EXPECT_EQ(result.status, 0) << c.arguments;
    EXPECT_EQ(result.out, zeros) << c.arguments;
    EXPECT_EQ(result.err, c.warning) << c.arguments;
  }
}

TEST(AnalyzerCli, TheShippedExampleReadsInEveryFormat) {
  TempDir dir;
  for (const char* example : {"graphene-oxide-sheet.extxyz", "POSCAR", "graphene-oxide-sheet.cif"}) {
    const CliResult result = analyze(dir, quoted(std::string(TARVELO_EXAMPLES_DIR) + "/" + example));
    EXPECT_EQ(result.status, 0) << example << result.err;
    EXPECT_EQ(result.out.rfind("[\n  {\"rings\": 80, ", 0), 0u) << example << result.out;
  }
}

TEST(AnalyzerCli, TheReadmeShowsWhatTheExamplePrints) {
  const std::string readme = readFile(std::string(TARVELO_EXAMPLES_DIR) + "/../README.md");
  const std::string marker = "$ tarvelo-ring-percolation-analyze examples/graphene-oxide-sheet.extxyz\n";
  const std::size_t example = readme.find(marker);
  ASSERT_NE(example, std::string::npos);
  const std::size_t begin = example + marker.size();
  const std::size_t end = readme.find("```", begin);
  TempDir dir;
  const CliResult result =
      analyze(dir, quoted(std::string(TARVELO_EXAMPLES_DIR) + "/graphene-oxide-sheet.extxyz"));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, readme.substr(begin, end - begin));
}

TEST(AnalyzerCli, TheManualsRunsOnTheExamplesPrintWhatItShows) {
  // The README and every page of the manual.
  std::string readme = readFile(std::string(TARVELO_EXAMPLES_DIR) + "/../README.md");
  for (const auto& page : std::filesystem::directory_iterator(std::string(TARVELO_EXAMPLES_DIR) + "/../docs"))
    if (page.path().extension() == ".md") readme += readFile(page.path().string());
  TempDir dir;
  int shown = 0;
  for (std::size_t at = 0;
       (at = readme.find("$ tarvelo-ring-percolation-analyze examples/", at)) != std::string::npos;) {
    const std::size_t lineEnd = readme.find('\n', at);
    // The shown command names the example relative to the repository root.
    const std::string arguments =
        std::string(TARVELO_EXAMPLES_DIR) + "/" + readme.substr(at + 44, lineEnd - at - 44);
    const std::size_t end = readme.find("```", lineEnd);
    const CliResult result = analyze(dir, arguments);
    EXPECT_EQ(result.status, 0) << arguments << result.err;
    EXPECT_EQ(result.out, readme.substr(lineEnd + 1, end - lineEnd - 1)) << arguments;
    at = end;
    ++shown;
  }
  EXPECT_GE(shown, 2);
}

TEST(AnalyzerCli, FailuresWriteOneMessageAndNothingOnStandardOutput) {
  TempDir dir;
  const std::string garbage = dir.write("garbage.xyz", "this is not\nan xyz file\n");
  const std::string empty = dir.write("empty.extxyz", "");
  const std::string binary = dir.write("binary.xyz", std::string("\0\x01\x02\xff\xfe", 5));
  // ASE would walk this count line by line for hours before failing.
  const std::string huge = dir.write("huge.xyz", "999999999999\n\nC 0 0 0\n");
  const struct {
    std::string arguments;
    std::string environment;
    std::string expectedStart;
  } cases[] = {
      {"", "", "usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format]\n"},
      {quoted(dir.file("missing.xyz")), "",
       "could not read " + dir.file("missing.xyz") + ": Could not open '" + dir.file("missing.xyz") + "'"},
      {quoted(dir.file("missing.xyz")), "TARVELO_READER=ase",
       "could not read " + dir.file("missing.xyz") + ": Could not open '" + dir.file("missing.xyz") + "'"},
      {quoted(garbage), "", "could not read " + garbage + ": Line 1 of '" + garbage + "'"},
      {quoted(garbage), "TARVELO_READER=ase",
       "could not read " + garbage + ": Failed to read trajectory '" + garbage + "':\n"},
      {quoted(binary), "", "could not read " + binary + ": Line 1 of '" + binary + "'"},
      {quoted(binary), "TARVELO_READER=ase", "could not read " + binary + ": Failed to read trajectory '"},
      {quoted(huge), "", "could not read " + huge + ": Line 1 of '" + huge + "'"},
      {quoted(huge), "TARVELO_READER=ase", "could not read " + huge + ": Line 1 of '" + huge + "'"},
      {quoted(huge) + " xyz", "TARVELO_READER=ase", "could not read " + huge + ": Line 1 of '" + huge + "'"},
      {quoted(dir.path().string()), "", "could not read " + dir.path().string() + ": "},
      {quoted(garbage) + " no-such-format", "", "could not read " + garbage + ": "},
      {quoted(empty) + " extxyz", "", "no frames in " + empty + "\n"},
      {quoted(empty) + " extxyz", "TARVELO_READER=ase", "no frames in " + empty + "\n"},
  };
  for (const auto& c : cases) {
    const CliResult result = analyze(dir, c.arguments, c.environment);
    EXPECT_EQ(result.status, 1) << c.arguments;
    EXPECT_EQ(result.out, "") << c.arguments;
    EXPECT_EQ(result.err.rfind(c.expectedStart, 0), 0u) << c.arguments << "\n" << result.err;
  }
}

TEST(AnalyzerCli, OddInterpreterChoicesDoNotCrash) {
  TempDir dir;
  const std::string path = dir.write("benzene.xyz", benzeneXyz);
  const std::string notPython = dir.write("not-python", "#!/bin/sh\n");
  for (const std::string& python : {dir.path().string(), notPython}) {
    const CliResult result =
        analyze(dir, quoted(path), "TARVELO_READER=ase TARVELO_PYTHON=" + quoted(python));
    // The interpreter may still start from its built-in prefix; if it does not, one line and exit 1.
    if (result.status == 0) {
      EXPECT_EQ(result.out, "[\n" + benzeneObject + "\n]\n");
    } else {
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err, "");
    }
  }
}

}  // namespace
}  // namespace tarvelo::test
