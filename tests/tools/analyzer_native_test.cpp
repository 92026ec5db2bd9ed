// The analyzer on files its built-in readers read: it needs no Python for them, and a build
// without Python says so for a file that needs ASE.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

  // A run still writing: the whole frames before the cut are reported, a warning says where the
  // file ends, and the exit status says that the report stops there.
  const std::string whole = readFile(xtc);
  const std::string cut = dir.write("cut.xtc", whole.substr(0, whole.size() - 100));
  const CliResult running = analyze(dir, quoted(cut) + " --topology " + quoted(gro));
  EXPECT_EQ(running.status, 3);
  EXPECT_EQ(running.out, "[\n  " + frame + ",\n  " + frame + "\n]\n");
  EXPECT_EQ(running.err.rfind("warning: '" + cut + "' ends inside frame 2, which is left out: the report covers the frames "
                              "before it, and the file may still be being written ('" + cut + "' ends inside frame 2 (byte ",
                              0),
            0u)
      << running.err;
  EXPECT_EQ(std::count(running.err.begin(), running.err.end(), '\n'), 1);
}

TEST(AnalyzerNative, AFileThatEndsInsideAFrameHasItsWholeFramesReportedWithStatusThree) {
  TempDir dir;
  const std::string whole = readFile(example("graphene-oxide-sheet.extxyz"));  // 4 frames
  const CliResult first = analyze(dir, quoted(example("graphene-oxide-sheet.extxyz")) + " --index :3");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::size_t lastComment = whole.rfind("\nLattice=");
  const std::size_t lastFrame = whole.rfind('\n', lastComment - 1) + 1;  // its count line
  const struct {
    const char* name;
    std::string text;
    std::string reason;  ///< what the reader says, after the path
  } cases[] = {
      {"cut inside a line", whole.substr(0, whole.size() - 25), "' ends inside frame 3"},
      {"cut after a line", whole.substr(0, whole.find('\n', lastComment + 400) + 1), "' ends inside frame 3"},
      {"cut after the count line", whole.substr(0, lastComment + 1), "' ends inside frame 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("running.extxyz", c.text);
    const CliResult result = analyze(dir, quoted(path));
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.out, first.out);
    EXPECT_EQ(result.err.rfind("warning: '" + path + c.reason + ", which is left out: the report covers the frames "
                               "before it, and the file may still be being written (",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  // Every output takes the whole frames, the CSV report too.
  const std::string path = dir.write("running.extxyz", whole.substr(0, whole.size() - 25));
  const CliResult outputs = analyze(dir, quoted(path) + " --report csv --output " + quoted(dir.file("report.csv")) +
                                             " --annotate " + quoted(dir.file("frames.extxyz")) + " --svg " +
                                             quoted(dir.file("pictures")));
  EXPECT_EQ(outputs.status, 3) << outputs.err;
  EXPECT_EQ(outputs.out, "");
  const std::string csv = readFile(dir.file("report.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;  // the header and three frames
  const std::string annotated = readFile(dir.file("frames.extxyz"));
  std::size_t annotatedFrames = 0;
  for (std::size_t at = annotated.find("Lattice="); at != std::string::npos; at = annotated.find("Lattice=", at + 1))
    ++annotatedFrames;
  EXPECT_EQ(annotatedFrames, 3u);
  EXPECT_TRUE(std::filesystem::exists(dir.file("pictures/frame-000002.svg")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("pictures/frame-000003.svg")));

  // Corrupt data inside a frame, and a compressed stream cut short, stay errors.
  std::string corrupt = whole;
  corrupt.replace(whole.find("\nC ", lastFrame) + 3, 1, "x");
  const std::string bad = dir.write("corrupt.extxyz", corrupt);
  const CliResult refused = analyze(dir, quoted(bad));
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(refused.out, "");
  // A file that ends inside its only frame has no whole frame to report.
  const std::string single = dir.write("single.extxyz", whole.substr(0, 300));
  EXPECT_EQ(analyze(dir, quoted(single)).status, 1);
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
