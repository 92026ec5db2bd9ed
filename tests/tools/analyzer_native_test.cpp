// The analyzer on files its built-in readers read: it needs no Python for them, and a build
// without Python says so for a file that needs ASE.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvelo::test {
namespace {

std::string example(const char* name) { return std::string(TARVELO_EXAMPLES_DIR) + "/" + name; }

TEST(AnalyzerNative, ReadsTheShippedExamplesWithItsOwnReaders) {
  TempDir dir;
  const struct {
    std::string arguments;
    std::string firstObject;
  } cases[] = {
      {quoted(example("graphene-oxide-sheet.extxyz")), "{\"rings\": 80, \"intact_rings\": 80, "},
      {quoted(example("graphene-oxide-sheet.lammpstrj")), "{\"rings\": 80, \"intact_rings\": 80, "},
      {quoted(example("graphene-oxide-sheet.data")) + " --elements C,O,H", "{\"rings\": 80, \"intact_rings\": 22, "},
      {quoted(example("POSCAR")), "{\"rings\": 80, \"intact_rings\": 58, "},
      {quoted(example("XDATCAR")), "{\"rings\": 80, \"intact_rings\": 58, "},
      {quoted(example("graphene-oxide-sheet.gro")), "{\"rings\": 80, \"intact_rings\": 58, "},
      {quoted(example("graphene-oxide-sheet.cif")), "{\"rings\": 80, \"intact_rings\": 22, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A Python that cannot start shows that none is started.
    const CliResult result = analyze(dir, c.arguments, "TARVELO_PYTHON=/nonexistent PYTHONHOME=/nonexistent");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("[\n  " + c.firstObject, 0), 0u) << result.out;
  }
}

#ifndef TARVELO_ANALYZER_WITH_ASE
TEST(AnalyzerNative, AFileThatNeedsAseIsOneClearLine) {
  TempDir dir;
  const std::string path = dir.write("run.traj", "not a file of the built-in readers");
  const CliResult result = analyze(dir, quoted(path));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "could not read " + path + ": Could not read '" + path +
                            "'. It needs ASE, and this build of tarvelo reads files only with its own readers, "
                            "without Python.\n");
}
#endif

}  // namespace
}  // namespace tarvelo::test
