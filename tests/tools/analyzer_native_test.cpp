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

/// Whether Debian's Python has MDAnalysis, which writes the binary trajectories below.
bool haveMdanalysis() {
  return runCommand("/usr/bin/python3 -c 'import MDAnalysis' >/dev/null 2>&1").status == 0;
}

TEST(AnalyzerNative, ReadsAGromacsXtcWithItsGroAsTopology) {
  if (!haveMdanalysis()) GTEST_SKIP() << "MDAnalysis is not installed";
  TempDir dir;
  // Three frames of the example sheet, at the .gro file's own precision (0.001 nm).
  runPython(dir, "import warnings\nwarnings.simplefilter('ignore')\nimport MDAnalysis as mda\n"
                 "u = mda.Universe('" + example("graphene-oxide-sheet.gro") + "')\n"
                 "with mda.Writer('run.xtc', u.atoms.n_atoms) as w:\n"
                 "    for _ in range(3):\n"
                 "        w.write(u.atoms)\n");
  const std::string gro = example("graphene-oxide-sheet.gro");
  const CliResult fromGro = analyze(dir, quoted(gro));
  ASSERT_EQ(fromGro.status, 0) << fromGro.err;
  const std::string frame = fromGro.out.substr(4, fromGro.out.size() - 4 - 3);  // one object of "[\n  {...}\n]\n"
  const std::string xtc = dir.file("run.xtc");
  const CliResult result = analyze(dir, quoted(xtc) + " --topology " + quoted(gro));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "[\n  " + frame + ",\n  " + frame + ",\n  " + frame + "\n]\n");

  const CliResult without = analyze(dir, quoted(xtc));
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(without.out, "");
  EXPECT_EQ(without.err, "could not read " + xtc + ": Could not read '" + xtc +
                             "'. It is an XTC trajectory, which holds positions but no elements: give a file of the "
                             "same atoms that names them (a .gro, PDB, extended XYZ or PDBx file) with --topology "
                             "(topology= in Python).\n");

  // A run still writing: the frames before the cut are read, then the file's end is the error.
  const std::string whole = readFile(xtc);
  const std::string cut = dir.write("cut.xtc", whole.substr(0, whole.size() - 100));
  const CliResult running = analyze(dir, quoted(cut) + " --topology " + quoted(gro));
  EXPECT_EQ(running.status, 1);
  EXPECT_EQ(running.out, "");
  EXPECT_NE(running.err.find("could not read " + cut + ": '" + cut + "' ends inside frame 2 (byte "), std::string::npos)
      << running.err;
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
