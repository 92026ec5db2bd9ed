#include "tarvelo/ase/trajectory_reader.hpp"

#include "tarvelo/python/detail/python_call.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
namespace {

using tarvelo::testing::TempDir;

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
    EXPECT_EQ(isPdbxFile(path), cases[i].expected) << i;
  }
  EXPECT_FALSE(isPdbxFile(dir.file("missing")));
  EXPECT_FALSE(isPdbxFile(dir.path().string()));
}

TEST(ReadTrajectory, PdbxFileIsOneFrameWhateverItsNameAndFormat) {
  TempDir dir;
  const std::string path = dir.write("protein.xyz", minimalPdbx);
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
    EXPECT_NEAR(frames[0].atoms[1].position.x, 1.4, 1e-3);
    EXPECT_EQ(frames[0].cell.pbc[0], c.periodic);
    if (c.periodic) {
      EXPECT_NEAR(frames[0].cell.volume(), 336.0, 1e-2);
    }
  }
  const Trajectory extxyz = roundTrip(dir, "forces.extxyz", "extxyz", "");
  EXPECT_EQ(extxyz[1].vectorArrays.at("forces")[2], (Vec3{1, 1, 1}));
  EXPECT_NEAR(extxyz[1].atoms[1].position.x, 1.5, 1e-12);
}

TEST(ReadTrajectory, ZeroFramesIsAnEmptyTrajectory) {
  TempDir dir;
  const std::string path = dir.write("empty.extxyz", "");
  EXPECT_TRUE(readTrajectory(path, "extxyz").empty());
}

TEST(ReadTrajectory, FailuresCarryTheirContext) {
  TempDir dir;
  const std::string garbage = dir.write("garbage.xyz", std::string("\x01\x02not a structure\xff\n", 20));
  const std::string truncated = dir.write("truncated.xyz", "5\ncomment\nC 0 0 0\nC 1 0 0\n");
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
      EXPECT_GT(std::string(error.what()).size(), prefix.size());
    }
  }
  try {
    readStructure(dir.file("missing.xyz"));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Failed to read '" + dir.file("missing.xyz") + "':\n", 0), 0u);
  }
}

TEST(ReadTrajectory, PathsWithSpacesAndNonAsciiCharacters) {
  TempDir dir;
  const std::string path = dir.write("my frames ünï.xyz", "1\ncomment\nC 0 0 0\n");
  const Trajectory frames = readTrajectory(path, "");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].atoms[0].atomicNumber, 6);
}

}  // namespace
}  // namespace tarvelo::core
