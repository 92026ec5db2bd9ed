/*
 * Writes small structures to a temporary directory and then looks at the files, either by reading
 * them back with the trajectory reader or by searching their text. Single structures, trajectories
 * and the repetition of a cell are covered, and for each of them a failing call must give an error
 * that starts with a fixed context. Each test that writes files uses its own directory, so file
 * names can repeat between tests.
 */
#include "tarvelo/ase/structure_writer.hpp"

#include "tarvelo/ase/trajectory_reader.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

using tarvelo::test::readFile;
using tarvelo::test::TempDir;

// Oxygen comes first, which the read-back test relies on. The periodic 8 x 8 x 8 box gives a
// lattice to the formats that store one, and its edge is the unit the repetition test counts in.
Structure water() {
  Structure s;
  s.addAtom({8, {0, 0, 0}});
  s.addAtom({1, {0.96, 0, 0}});
  s.addAtom({1, {-0.24, 0.93, 0}});
  s.cell = {{8, 0, 0}, {0, 8, 0}, {0, 0, 8}, {true, true, true}};
  return s;
}

TEST(WriteStructure, EspressoInputNamesPseudopotentials) {
  TempDir dir;
  // The format name has to match exactly for the pseudopotential names to be added, as the call
  // with a trailing space shows further down.
  writeStructure(water(), dir.file("pw.in"), "espresso-in");
  const std::string text = readFile(dir.file("pw.in"));
  EXPECT_NE(text.find("H.upf"), std::string::npos) << text;
  EXPECT_NE(text.find("O.upf"), std::string::npos) << text;
  // Any other name goes to ase unchanged, without pseudopotentials.
  EXPECT_THROW(writeStructure(water(), dir.file("pw2.in"), "espresso-in "), std::runtime_error);
}

TEST(WriteStructure, FormatsReadBack) {
  TempDir dir;
  // The empty format leaves the choice to the file name. That is mostly the suffix, but POSCAR is
  // recognized by its whole name.
  for (const char* name : {"water.xyz", "water.extxyz", "water.traj", "POSCAR", "water.cif"}) {
    writeStructure(water(), dir.file(name), "");
    const Structure back = readStructure(dir.file(name));
    ASSERT_EQ(back.atoms.size(), 3u) << name;
    EXPECT_EQ(back.atoms[0].atomicNumber, 8) << name;
  }
  // Here the format is named explicitly, and the result is checked as text, by the line that gives
  // the atom count.
  writeStructure(water(), dir.file("water.data"), "lammps-data");
  EXPECT_NE(readFile(dir.file("water.data")).find("3 \t atoms"), std::string::npos);
}

TEST(WriteStructure, FailureNamesThePath) {
  TempDir dir;
  // The parent directories do not exist and are not created by the writer, so opening the file
  // fails.
  const std::string path = dir.file("no/such/dir/out.xyz");
  try {
    writeStructure(water(), path, "");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Failed to write '" + path + "':\n", 0), 0u) << error.what();
  }
}

TEST(WriteTrajectory, SkipsNullFrames) {
  TempDir dir;
  const auto frame = std::make_shared<const Structure>(water());
  writeTrajectory({frame, nullptr, frame}, dir.file("two.extxyz"), "");
  EXPECT_EQ(readTrajectory(dir.file("two.extxyz"), "").size(), 2u);
  // An empty list is not an error: a file is still written, and it reads back as a trajectory
  // without frames.
  writeTrajectory({}, dir.file("none.extxyz"), "extxyz");
  EXPECT_TRUE(readTrajectory(dir.file("none.extxyz"), "extxyz").empty());
  try {
    writeTrajectory({frame}, dir.file("x.xyz"), "no-such-format");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Failed to write trajectory '" + dir.file("x.xyz") + "':\n", 0),
              0u);
  }
}

TEST(RepeatStructure, RepeatsAlongTheCell) {
  Structure s = water();
  s.setAtomLabels({{"A", "HOH", 1, "O"}, {"A", "HOH", 1, "H1"}, {"A", "HOH", 1, "H2"}});
  s.forceBond(0, 1);
  // 2 * 1 * 3 = 6 copies of 3 atoms give 18. The a edge grows from 8 to 16 and the c edge from 8
  // to 24.
  const Structure repeated = repeatStructure(s, 2, 1, 3);
  ASSERT_EQ(repeated.atoms.size(), 18u);
  EXPECT_NEAR(repeated.cell.a.x, 16.0, 1e-12);
  EXPECT_NEAR(repeated.cell.c.z, 24.0, 1e-12);
  EXPECT_EQ(repeated.atoms[3].position, (Vec3{0, 0, 8}));  // ase tiles along c first
  // Labels and forced bonds were set for the three original atoms and are not carried over to the
  // copies.
  EXPECT_TRUE(repeated.atomLabels.empty());
  EXPECT_TRUE(repeated.forcedBonds.empty());
  try {
    repeatStructure(s, -1, 1, 1);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Failed to build supercell (is a unit cell defined?):\n", 0),
              0u);
  }
}

}  // namespace
}  // namespace tarvelo::test
