/*
 * Checks how structure files are recognised and read: isPdbxFile decides from a file's content,
 * and readTrajectory and readStructure return atoms, cells and arrays. Inputs live in a TempDir or
 * a pipe and are written either as literal text or by Python scripts that take their values from a
 * py::dict scope. The format tests send structures out through ASE and back through the reader.
 * The failure tests pin the start of the error message, because it must name the path that was
 * asked for.
 */
#include "tarvelo/ase/trajectory_reader.hpp"

#include "tarvelo/python/detail/python_call.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;
namespace {

using tarvelo::test::TempDir;

// Eleven column names match the eleven values of each row, so a column added to one must be added
// to the other. Both atoms belong to model 1, which makes one frame, with carbon at index 0 and
// oxygen at index 1; tests below rely on that order.
const char* const minimalPdbx =
    "data_test\n"
    "loop_\n"
    "_atom_site.group_PDB\n"
    "_atom_site.id\n"
    "_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n"
    "_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n"
    "_atom_site.label_seq_id\n"
    "_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n"
    "_atom_site.pdbx_PDB_model_num\n"
    "ATOM 1 C CA GLY A 1 1.000 2.000 3.000 1\n"
    "ATOM 2 O O GLY A 1 2.000 2.000 3.000 1\n";

// The name has to begin in the first column, and matching is by prefix: a longer name such as
// _atom_site.Cartn_x_extra counts, while an indented or cut-off one does not.
TEST(IsPdbxFile, LooksAtTheStartOfLines) {
  TempDir dir;
  const struct {
    std::string content;
    bool expected;
  } cases[] = {
      {"data_x\nloop_\n_atom_site.Cartn_x\n", true},
      {"data_x\nloop_\n_atom_site.Cartn_x_extra\n", true},
      {"data_x\nloop_\n  _atom_site.Cartn_x\n", false},
      {"data_x\n_atom_site_fract_x\n_atom_site.Cartn_x\n", false},
      {"_atom_site.Cartn_", false},
      {"", false},
      {std::string(199999, '\n') + "_atom_site.Cartn_x\n", true},
      {std::string(200000, '\n') + "_atom_site.Cartn_x\n", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = dir.write("case" + std::to_string(i), cases[i].content);
    // The index identifies the failing row; some contents are 200000 characters long.
    EXPECT_EQ(isPdbxFile(path), cases[i].expected) << i;
  }
  // A path that cannot be read as a file gives false, not an exception.
  EXPECT_FALSE(isPdbxFile(dir.file("missing")));
  EXPECT_FALSE(isPdbxFile(dir.path().string()));
}

TEST(IsPdbxFile, ReadsABoundedPrefix) {
  TempDir dir;
  // 64 MiB without a line break (a sparse file reads as zeros), then the item.
  const std::string path = dir.file("long-line");
  // Growing the empty file with truncate sets its length to 67108864 bytes without writing them.
  ASSERT_EQ(::truncate(dir.write("long-line", "").c_str(), off_t(64) << 20), 0);
  {
    // Append mode puts the item behind the zeros, and the leading newline places it at the start
    // of a line. It would therefore match if the search got that far, so false shows that reading
    // stopped earlier. The block closes the stream, which flushes the text before the check.
    std::ofstream out(path, std::ios::app);
    out << "\n_atom_site.Cartn_x\n";
  }
  EXPECT_FALSE(isPdbxFile(path));
}

TEST(IsPdbxFile, NeverReadsWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading and writing, so that neither side blocks; what the test writes
  // must still be there afterwards.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const std::string text = "_atom_site.Cartn_x\n";
  // The text would be recognised in a regular file, so a false result below comes from the kind of
  // file and not from its content.
  ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  EXPECT_FALSE(isPdbxFile(fifo));
  // The same pipe is reached through its descriptor, where the path itself does not look like a
  // FIFO.
  EXPECT_FALSE(isPdbxFile("/dev/fd/" + std::to_string(fd)));
  // The buffer is larger than the 19 bytes written, so surplus data would show up in the
  // comparison too.
  std::string left(64, '\0');
  const ssize_t n = ::read(fd, left.data(), left.size());
  ::close(fd);
  // If the pipe had been drained, the non-blocking read would return -1 instead of hanging. That
  // becomes an empty string here and fails the comparison.
  EXPECT_EQ(left.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), text);
}

// Bytes taken from a pipe cannot be read again. If the PDBx check consumed a part of them, ASE
// would see a damaged first frame.
TEST(ReadTrajectory, PipesAreLeftWholeForAse) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string text = "1\nProperties=species:S:1:pos:R:3\nC 0.5 0 0\n";
  // The write end is closed before reading, since a reader only meets the end of the data once no
  // writer is left.
  ASSERT_EQ(::write(ends[1], text.data(), text.size()), ssize_t(text.size()));
  ::close(ends[1]);
  const Trajectory frames = readTrajectory("/dev/fd/" + std::to_string(ends[0]), "extxyz");
  ::close(ends[0]);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].atoms[0].position.x, 0.5);
}

TEST(ReadTrajectory, NamesAreTakenWhole) {
  TempDir dir;
  // ASE would split "sample@300K.extxyz" into the file "sample" and the frame "300K.extxyz".
  dir.write("sample", "2\n\nC 0 0 0\nC 1.4 0 0\n");
  // The file "sample" holds two carbons and this one a single oxygen, so the atom count and the
  // element reveal which of them was opened.
  const std::string at = dir.write("sample@300K.extxyz", "1\nProperties=species:S:1:pos:R:3\nO 0 0 0\n");
  // The byte \xe9 on its own is not valid UTF-8, so the name has to reach Python without a strict
  // UTF-8 decoding.
  const std::string latin1 = dir.write("caf\xe9.xyz", "1\n\nO 0 0 0\n");
  const std::string colon = dir.write("run:2@-1.xyz", "1\n\nO 0 0 0\n");
  for (const std::string& path : {at, latin1, colon}) {
    SCOPED_TRACE(path);
    const Trajectory frames = readTrajectory(path, "");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].atoms.size(), 1u);
    EXPECT_EQ(frames[0].atoms[0].atomicNumber, 8);
    EXPECT_EQ(readStructure(path).atoms.size(), 1u);
  }
  // The error text must give back the undecodable byte unchanged, as the prefix is compared byte
  // for byte.
  const std::string missing = dir.file("missing-\xe9.xyz");
  try {
    readTrajectory(missing, "");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    // With a start position of 0, rfind can only match at the beginning, so a result of 0 means
    // that the message starts with this text.
    EXPECT_EQ(std::string(error.what()).rfind("Failed to read trajectory '" + missing + "':\n", 0), 0u);
  }
}

TEST(ReadTrajectory, CompressedFiles) {
  TempDir dir;
  py::dict scope;
  scope["directory"] = dir.path().string();
  scope["pdbx"] = minimalPdbx;
  // The script reads directory and pdbx from the scope. The plain and the compressed model get the
  // same text, which is why coordinates can be compared exactly further down.
  runPythonScript(R"(
    import gzip, os
    with open(os.path.join(directory, "model.cif"), "w") as f:
        f.write(pdbx)
    with gzip.open(os.path.join(directory, "model.cif.gz"), "wt") as f:
        f.write(pdbx)
    with gzip.open(os.path.join(directory, "frames.xyz.gz"), "wt") as f:
        f.write("1\n\nC 0 0 0\n")
  )",
                  scope);
  // A compressed PDBx/mmCIF file is read by the own reader, as its plain text.
  const std::string model = dir.file("model.cif.gz");
  EXPECT_TRUE(isPdbxFile(model));
  const Structure plain = readStructure(dir.file("model.cif"));
  // Without this guard two empty structures would pass the loops below.
  ASSERT_FALSE(plain.atoms.empty());
  // Both entry points are held against the plain file, since each has to handle the compression.
  for (const Structure& read : {readStructure(model), readTrajectory(model, "").at(0)}) {
    ASSERT_EQ(read.atoms.size(), plain.atoms.size());
    for (std::size_t i = 0; i < plain.atoms.size(); ++i) {
      EXPECT_EQ(read.atoms[i].atomicNumber, plain.atoms[i].atomicNumber);
      EXPECT_EQ(read.atoms[i].position.x, plain.atoms[i].position.x);
    }
  }
  EXPECT_EQ(readTrajectory(model, "").size(), 1u);
  EXPECT_EQ(readTrajectory(dir.file("frames.xyz.gz"), "").size(), 1u);
}

/// What the body writes to standard error (file descriptor 2, where Python writes too).
template <typename Body>
std::string standardErrorOf(const TempDir& dir, Body&& body) {
  const std::string path = dir.file("stderr");
  // The duplicate keeps the original standard error reachable while descriptor 2 points to the
  // file; the second dup2 puts it back once the body has returned.
  const int saved = ::dup(2);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, 2);
  ::close(file);
  body();
  ::dup2(saved, 2);
  ::close(saved);
  return tarvelo::test::readFile(path);
}

TEST(ReadTrajectory, AseWarningsAreOneLineEach) {
  TempDir dir;
  // The occupancy of -1.00 is what makes ASE warn; the rest of the record is an ordinary carbon
  // atom.
  const std::string path =
      dir.write("negative.pdb",
                "ATOM      1  C   MOL     1       0.000   0.000   0.000 -1.00  0.00           C\nEND\n");
  Trajectory frames;
  // The helper returns the captured text, so the frames leave the lambda through the reference
  // capture.
  const std::string written = standardErrorOf(dir, [&] { frames = readTrajectory(path, ""); });
  EXPECT_EQ(frames.size(), 1u);
  // Comparing the whole output also rules out a second line, such as the source line that Python
  // prints with a warning by default.
  EXPECT_EQ(written, "warning: Negative occupancy in one or more atoms\n");
}

TEST(ReadTrajectory, PdbxFileIsOneFrameWhateverItsNameAndFormat) {
  TempDir dir;
  const std::string path = dir.write("protein.xyz", minimalPdbx);
  // Both the extension and the requested format say xyz, yet the content decides.
  const Trajectory frames = readTrajectory(path, "xyz");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].atoms.size(), 2u);
  EXPECT_EQ(readStructure(path).atoms[1].atomicNumber, 8);
}

/// Writes a file with ase in the given format and reads it back.
Trajectory roundTrip(const TempDir& dir, const std::string& name, const std::string& writeFormat,
                     const std::string& readFormat) {
  py::dict scope;
  scope["path"] = dir.file(name);
  scope["fmt"] = writeFormat;
  // Frame k has its second atom at x = 1.4 + 0.1k and all force components at 0.5(k + 1), so the
  // frames can be told apart. Formats in the tuple get the first frame alone. A new
  // single-structure format in the table below must be added there as well.
  runPythonScript(R"(
    import numpy as np
    from ase import Atoms
    from ase.io import write
    from ase.calculators.singlepoint import SinglePointCalculator
    frames = []
    for k in range(2):
        a = Atoms("C2H", positions=[(0, 0, 0), (1.4 + 0.1 * k, 0, 0), (2.5, 0.5, 0)],
                  cell=[[6, 0, 0], [0, 7, 0], [0, 0, 8]], pbc=True)
        a.calc = SinglePointCalculator(a, energy=-1.0 - k, forces=np.full((3, 3), 0.5 * (k + 1)))
        frames.append(a)
    if fmt in ("vasp", "lammps-data", "cif", "proteindatabank"):
        frames = frames[0]
    if fmt == "lammps-data":
        write(path, frames, format=fmt, atom_style="full")  # the style ase reads by default
    else:
        write(path, frames, format=fmt)
  )",
                  scope);
  return readTrajectory(dir.file(name), readFormat);
}

TEST(ReadTrajectory, FormatsThroughAse) {
  TempDir dir;
  // An empty readFormat leaves the choice to the reader. The rows data.lmp and frames.dat name
  // their format explicitly. Plain xyz is the one row that comes back without periodicity, so its
  // volume is not checked.
  const struct {
    const char* name;
    const char* writeFormat;
    const char* readFormat;
    std::size_t frames;
    bool periodic;
  } cases[] = {
      {"frames.extxyz", "extxyz", "", 2, true},
      {"frames.xyz", "xyz", "", 2, false},
      {"frames.traj", "traj", "", 2, true},
      {"POSCAR", "vasp", "", 1, true},
      {"data.lmp", "lammps-data", "lammps-data", 1, true},
      {"crystal.cif", "cif", "", 1, true},
      {"molecule.pdb", "proteindatabank", "", 1, true},
      {"frames.dat", "extxyz", "extxyz", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Trajectory frames = roundTrip(dir, c.name, c.writeFormat, c.readFormat);
    ASSERT_EQ(frames.size(), c.frames);
    ASSERT_EQ(frames[0].atoms.size(), 3u);
    // The tolerance leaves room for text formats that round coordinates; PDB, for example, stores
    // three decimals.
    EXPECT_NEAR(frames[0].atoms[1].position.x, 1.4, 1e-3);
    EXPECT_EQ(frames[0].cell.pbc[0], c.periodic);
    if (c.periodic) {
      // The cell edges 6, 7 and 8 give 336.
      EXPECT_NEAR(frames[0].cell.volume(), 336.0, 1e-2);
    }
  }
  const Trajectory extxyz = roundTrip(dir, "forces.extxyz", "extxyz", "");
  // In the second frame k is 1, so each force component is 0.5 * 2 = 1 and the x checked next is
  // 1.4 + 0.1 = 1.5.
  EXPECT_EQ(extxyz[1].vectorArrays.at("forces")[2], (Vec3{1, 1, 1}));
  EXPECT_NEAR(extxyz[1].atoms[1].position.x, 1.5, 1e-12);
}

// No frames is a valid result for readTrajectory, not an error.
TEST(ReadTrajectory, ZeroFramesIsAnEmptyTrajectory) {
  TempDir dir;
  const std::string path = dir.write("empty.extxyz", "");
  EXPECT_TRUE(readTrajectory(path, "extxyz").empty());
}

TEST(ReadTrajectory, FailuresCarryTheirContext) {
  TempDir dir;
  // The length 20 covers the 19 characters written here and the literal's terminating zero, so the
  // file holds a NUL byte as well.
  const std::string garbage = dir.write("garbage.xyz", std::string("\x01\x02not a structure\xff\n", 20));
  // The header announces five atoms but two follow.
  const std::string truncated = dir.write("truncated.xyz", "5\ncomment\nC 0 0 0\nC 1 0 0\n");
  // Only the name is built and no file is created, so this is a missing file whose path must
  // survive in the message.
  const std::string spaced = dir.file("with space and ünïcode.xyz");
  const struct {
    std::string path;
    std::string format;
  } cases[] = {
      {dir.file("missing.xyz"), ""},
      {dir.path().string(), ""},
      {garbage, ""},
      {truncated, ""},
      {truncated, "no-such-format"},
      {spaced, ""},
  };
  for (const auto& c : cases) {
    try {
      readTrajectory(c.path, c.format);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const std::runtime_error& error) {
      const std::string prefix = "Failed to read trajectory '" + c.path + "':\n";
      EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix) << error.what();
      // A reason has to follow the prefix.
      EXPECT_GT(std::string(error.what()).size(), prefix.size());
      // pybind11 puts "At:" before the Python traceback in its error text; users should get the
      // reason without it.
      EXPECT_EQ(std::string(error.what()).find("\nAt:\n"), std::string::npos) << error.what();
    }
  }
  try {
    readStructure(dir.file("missing.xyz"));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    // readStructure reports under its own wording, without the word "trajectory".
    EXPECT_EQ(std::string(error.what()).rfind("Failed to read '" + dir.file("missing.xyz") + "':\n", 0), 0u);
  }
}

// The counterpart to the missing file with such a name above: here the file exists and must open.
TEST(ReadTrajectory, PathsWithSpacesAndNonAsciiCharacters) {
  TempDir dir;
  const std::string path = dir.write("my frames ünï.xyz", "1\ncomment\nC 0 0 0\n");
  const Trajectory frames = readTrajectory(path, "");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].atoms[0].atomicNumber, 6);
}

}  // namespace
}  // namespace tarvelo::test
