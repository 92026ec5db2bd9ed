// Each native reader against ase.io.read(path, index=":") on the same file: files written by
// ASE's own writers, and hand-written files of the variants users have.

#include "ase_reference.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/format_guess.hpp"
#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdio>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;
namespace {

using tarvelo::test::TempDir;

// Reads one file twice, through the native reader and through ASE, and compares the two lists of
// frames. ASE's result is the reference, so callers state no expected values. aseStyle goes to the
// ASE side alone. The label names the format as well as the path, because one path may be read
// under several formats, as ase.xyz is below.
void expectAgreement(const std::string& path, const std::string& format, const ReadOptions& options = {},
                     const std::string& aseStyle = "") {
  expectSameFrames(nativeFrames(path, format, options), aseFrames(path, format, options, aseStyle),
                   path + " as " + format);
}

TEST(AseAgreement, FilesWrittenByAse) {
  TempDir dir;
  py::dict scope;
  // Must be set before the script runs: its f"{dir}/..." paths would otherwise pick up Python's
  // builtin function dir and name no such directory.
  scope["dir"] = dir.path().string();
  // The generator is seeded, so each run writes the same coordinates. The multi-frame files change
  // their atom count on the way: the sheet has 18 atoms (two per cell, 3 x 3 cells), the oxide 20,
  // then the sheet again 18, so a reader that carries the first frame's count over would fail. The
  // constraint on two atoms makes the direct POSCAR carry selective dynamics flags.
  runPythonScript(R"(
import numpy as np
import ase.io
from ase import Atoms
from ase.build import graphene, molecule
from ase.calculators.singlepoint import SinglePointCalculator
from ase.constraints import FixAtoms
from ase.io.lammpsdata import write_lammps_data
from ase.io.vasp import write_vasp_xdatcar

rng = np.random.default_rng(7)
sheet = graphene(size=(3, 3, 1), vacuum=5.0)
sheet.pbc = (True, True, False)
oxide = sheet.copy()
oxide += Atoms("OH", positions=[[1.0, 1.2, 6.4], [1.1, 1.3, 7.3]])
frames = []
for k, base in enumerate([sheet, oxide, sheet]):
    a = base.copy()
    a.positions += rng.normal(scale=0.05, size=a.positions.shape)
    a.info["energy_per_atom"] = -7.5 + k
    a.arrays["charge_guess"] = rng.normal(size=len(a))
    a.calc = SinglePointCalculator(a, energy=-10.0 * k, forces=rng.normal(size=(len(a), 3)))
    frames.append(a)
ase.io.write(f"{dir}/ase.extxyz", frames, format="extxyz")
ase.io.write(f"{dir}/ase.xyz", frames, format="xyz")
ase.io.write(f"{dir}/molecule.extxyz", molecule("CH3CH2OH"), format="extxyz")
tilted = Atoms("C4O", cell=[[5.0, 0, 0], [1.3, 4.4, 0], [0.7, -0.9, 6.1]], pbc=True,
               scaled_positions=rng.random((5, 3)))
ase.io.write(f"{dir}/tilted.extxyz", tilted, format="extxyz")
for style in ["atomic", "full", "charge"]:
    write_lammps_data(f"{dir}/ortho-{style}.data", oxide, atom_style=style, specorder=["C", "O", "H"])
    write_lammps_data(f"{dir}/tilted-{style}.data", tilted, atom_style=style, specorder=["C", "O"], force_skew=True)
constrained = oxide.copy()
constrained.set_constraint(FixAtoms(indices=[0, 1]))
ase.io.write(f"{dir}/direct.POSCAR", constrained, format="vasp", direct=True, vasp5=True)
ase.io.write(f"{dir}/cartesian.POSCAR", tilted, format="vasp", direct=False, vasp5=True)
write_vasp_xdatcar(f"{dir}/XDATCAR", [tilted.copy() for _ in range(3)])
ase.io.write(f"{dir}/sheet.gro", oxide, format="gromacs")
)",
                  scope);
  const std::string d = dir.path().string() + "/";
  expectAgreement(d + "ase.extxyz", "extxyz");
  // One file is read under two formats: first as plain XYZ, then as extended XYZ with a comment
  // line that may hold no keys.
  expectAgreement(d + "ase.xyz", "xyz");
  expectAgreement(d + "ase.xyz", "extxyz");
  expectAgreement(d + "molecule.extxyz", "extxyz");
  expectAgreement(d + "tilted.extxyz", "extxyz");
  for (const std::string style : {"atomic", "full", "charge"}) {
    // The atomic numbers follow the script's specorder C, O, H: type 1 is 6, type 2 is 8, type 3
    // is 1. If one order changes, the other must change with it.
    ReadOptions options{{6, 8, 1}, style};
    expectAgreement(d + "ortho-" + style + ".data", "lammps-data", options);
    // The tilted structure is C4O and was written with two types, so its map has two entries and
    // no hydrogen.
    expectAgreement(d + "tilted-" + style + ".data", "lammps-data", {{6, 8}, style});
  }
  expectAgreement(d + "direct.POSCAR", "vasp");
  expectAgreement(d + "cartesian.POSCAR", "vasp");
  expectAgreement(d + "XDATCAR", "vasp-xdatcar");
  expectAgreement(d + "sheet.gro", "gromacs");
}

// One input text with the way to read it. The last two members have defaults, so a row can stop
// after its text.
struct HandWritten {
  const char* name;
  const char* format;
  const char* text;
  ReadOptions options = {};
  // The atom style told to ASE alone. In rows that set it, options keeps its style empty, so the
  // native reader gets no style from the call and has to take it from the file: from a note such
  // as "Atoms # charge", or from the columns where there is none, as in data-unnamed-atomic.
  const char* aseStyle = "";
};

// Some rows turn on a convention of their format. In dump-scaled-triclinic the tilts 1.5, -1 and
// 0.5 widen the box, so the x bounds -1 and 11 stand for 0 and 9.5: the low one drops by min(0,
// 1.5, -1, 0.5) = -1, the high one grows by 1.5. In poscar-negative-scale, -8.0 is a target
// volume; the vectors already span 2 x 2 x 2 = 8, so the scale is 1. In poscar-cartesian-scaled
// the factor 2.0 applies to positions too, so 0.37 becomes 0.74.
const HandWritten handWritten[] = {
    // Extended XYZ
    {"plain-comment", "extxyz", "2\nwater dimer, no keys\nO 0 0 0\nH 0.9 0.1 -0.2\n"},
    {"extra-columns", "extxyz",
     "2\nLattice=\"4 0 0 0 5 0 0 0 6\" Properties=species:S:1:pos:R:3:vel:R:3:tag:I:1:fix:L:1 Time=0.5\n"
     "C 1 2 3 0.1 0.2 0.3 7 T\nO 2 3 4 0.0 0.0 0.0 -1 F\n"},
    {"pos-first", "extxyz",
     "2\nProperties=pos:R:3:species:S:1 pbc=\"T F T\" Lattice=\"3 0 0 0 3 0 0 0 3\"\n"
     "0 0 0 C\n1.5 1.5 1.5 n\n"},
    {"z-wins", "extxyz", "1\nProperties=species:S:1:pos:R:3:Z:I:1\nC 0 0 0 8\n"},
    {"z-only", "extxyz", "2\nProperties=Z:I:1:pos:R:3\n6 0 0 0\n1 0 0 1.1\n"},
    {"pbc-no-lattice", "extxyz", "1\npbc=\"T T T\"\nC 0 0 0\n"},
    {"braces-commas", "extxyz",
     "1\nLattice={2.5,0,0,0,2.5,0,0,0,9} pbc=[T, T, F] note='a b'\nc 0.1 0.2 0.3\n"},
    {"spaced-equals", "extxyz", "1\nLattice = \"3 0 0 0 3 0 0 0 3\"  energy = -1.5\nCL 0 0 0\n"},
    {"blank-trailing", "extxyz", "1\n\nC 0 0 0\n1\n\nO 1 1 1\n\n\n   \n"},
    {"crlf-no-final-newline", "extxyz", "2\r\nLattice=\"3 0 0 0 3 0 0 0 3\"\r\nC 0 0 0\r\nC 1.5 1.5 1.5"},
    {"empty-frame", "extxyz", "0\n\n1\n\nC 0 0 0\n"},
    {"numbers-forms", "extxyz", "1\n\nSi +1.5e0 -.25 1_000.5\n"},
    {"plain-xyz", "xyz", "2\nanything\ncl 0 0 0 extra\nSI 1 2 3\n"},
    // LAMMPS dumps
    {"dump-ortho", "lammps-dump-text",
     "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n0 10\n-1 9\n0 12\n"
     "ITEM: ATOMS id type x y z\n1 1 0 0 0\n2 2 1 1 1\n3 1 2.5 -0.5 11\n"
     "ITEM: TIMESTEP\n10\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp ff pm\n0 11\n0 9\n0 12\n"
     "ITEM: ATOMS id type x y z\n2 2 1 1 1\n1 1 0.5 0 0\n"},
    {"dump-unsorted-columns", "lammps-dump-text",
     "ITEM: TIMESTEP\n5\nITEM: NUMBER OF ATOMS\n4\nITEM: BOX BOUNDS pp pp ff\n0 10\n0 10\n0 10\n"
     "ITEM: ATOMS x y z vx vy vz type id c_pe f_ave[1] v_q\n"
     "1 2 3 0 0 0 1 40 -1.5 2 3\n4 5 6 0 0 0 2 7 -1 2 3\n7 8 9 0 0 0 1 12 0 0 0\n0 0 1 0 0 0 2 1 0 0 0\n"},
    {"dump-type-map",
     "lammps-dump-text",
     "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\n"
     "ITEM: ATOMS id type xu yu zu\n3 3 -1 12 5\n1 1 0 0 0\n2 2 1 1 1\n",
     {{6, 8, 1}, ""}},
    {"dump-scaled-triclinic", "lammps-dump-text",
     "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS xy xz yz pp pp pp\n-1 11 1.5\n0 10 -1\n"
     "0 8 0.5\nITEM: ATOMS id element xs ys zs\n2 O 0.5 0.5 0.5\n1 C 0.1 0.2 0.3\n"},
    // A negative xy tilt widens the bounds on the low side: xlo is the first bound minus 2.
    {"dump-negative-xy-tilt", "lammps-dump-text",
     "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS xy xz yz pp pp pp\n-2 11.5 -2\n"
     "-0.5 10 1.5\n0 8 -0.5\nITEM: ATOMS id element xs ys zs\n1 C 0.1 0.2 0.3\n2 O 0.9 0.7 0.5\n"},
    {"dump-scaled-unwrapped-old-tilt", "lammps-dump-text",
     "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS\n0 10 1\n0 10 0\n0 10 -2\n"
     "ITEM: ATOMS id type xsu ysu zsu\n1 6 1.1 -0.2 0.3\n2 6 0.5 0.5 0.5\n"},
    {"dump-element-no-id", "lammps-dump-text",
     "ITEM: UNITS\nmetal\nITEM: TIME\n0.5\nITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\n"
     "ITEM: BOX BOUNDS pp pp pp\n0 10 # lo hi\n0 10\n0 10\nITEM: ATOMS element x y z\nO 1 1 1\nC 0 0 0 # "
     "first\n\n"},
    // LAMMPS data files
    {"data-atomic-images",
     "lammps-data",
     "LAMMPS data file\n\n3 atoms\n2 atom types\n\n0.0 10.0 xlo xhi\n0 10 ylo yhi\n-5 5 zlo zhi\n\n"
     "Masses\n\n1 12.011\n2 15.999 # O\n\nAtoms # atomic\n\n3 1 1.0 2.0 3.0 0 0 1\n1 2 0 0 0 0 0 0\n2 1 5 5 "
     "5 -1 0 0\n",
     {{6, 8}, ""},
     "atomic"},
    {"data-unnamed-atomic", "lammps-data",
     "c\n2 atoms\n0 4 xlo xhi\n0 4 ylo yhi\n0 4 zlo zhi\nAtoms\n\n1 1 0 0 0 0 0 1\n2 1 1 1 1 0 0 0\n", {},
     "atomic"},
    {"data-full-velocities-bonds",
     "lammps-data",
     "comment\n2 atoms\n1 bonds\n0 4 xlo xhi\n0 4 ylo yhi\n0 4 zlo zhi\n1.0 0.5 -0.25 xy xz yz\n"
     "Atoms\n\n2 1 2 -0.8 1 1 1\n1 1 1 0.4 0 0 0\n\nVelocities\n\n1 0 0 0\n2 0.1 0.2 0.3\n\nBonds\n\n1 1 1 "
     "2\n",
     {{6, 8}, ""}},
    {"data-charge",
     "lammps-data",
     "c\n2 atoms\n0 4 xlo xhi\n0 4 ylo yhi\n0 4 zlo zhi\nAtoms # charge\n1 1 0.5 0 0 0 0 1 0\n2 1 -0.5 1 1 1 "
     "0 0 0\n",
     {},
     "charge"},
    {"data-molecular",
     "lammps-data",
     "c\n2 atoms\n0 4 xlo xhi\n0 4 ylo yhi\n0 4 zlo zhi\nAtoms # molecular\n1 1 6 0 0 0\n2 1 8 1 1 1\n",
     {},
     "molecular"},
    // VASP
    {"poscar-direct-selective", "vasp",
     "graphene\n1.0\n2.46 0 0\n-1.23 2.130422 0\n0 0 15\nC O\n2 1 ! counts\nSelective dynamics\nDirect\n"
     "0 0 0.5 T T F\n0.333333 0.666667 0.5 F F F\n0.1 0.1 0.6 T T T\n"},
    {"poscar-cartesian-scaled", "vasp",
     "x\n  2.0\n 1 0 0\n 0 1 0\n 0 0 1\n H\n 2\nCartesian\n0 0 0\n0.37 0 0\n"},
    {"poscar-negative-scale", "vasp", "x\n-8.0\n2 0 0\n0 2 0\n0 0 2\nC\n1\nk\n0.5 0.5 0.5\n"},
    {"xdatcar-fixed", "vasp-xdatcar",
     "run\n 1.0\n 5 0 0\n 0 5 0\n 0 0 5\n C O\n 1 1\nDirect configuration=     1\n 0 0 0\n 0.5 0.5 0.5\n"
     "Direct configuration=     2\n 0.1 0 0\n 0.5 0.6 0.5\n"},
    {"xdatcar-variable-cell", "vasp-xdatcar",
     "run\n 1.0\n 5 0 0\n 0 5 0\n 0 0 5\n C\n 2\nDirect configuration=     1\n 0 0 0\n 0.5 0.5 0.5\n"
     "run\n 1.1\n 5 0 0\n 0.5 5 0\n 0 0 5\n C\n 2\nDirect configuration=     2\n 0 0 0\n 0.5 0.5 0.5\n\n"},
    // GROMACS
    {"gro-rectangular-velocities", "gromacs",
     "water\n    3\n    1SOL     OW    1   0.126   1.624   1.679  0.1227 -0.0580  0.0434\n"
     "    1SOL    HW1    2   0.190   1.661   1.747  0.8085  0.3191 -0.7791\n"
     "    1SOL     CA    3   0.177   1.568   1.613 -0.9045 -2.6469  1.3180\n   1.86206   1.86206   "
     "1.86206\n"},
    {"gro-triclinic", "gromacs",
     "t\n2\n    1GRA      C    1   0.000   0.000   0.000\n    1GRA     XX    2   0.123   0.071   0.000\n"
     "   0.24600   0.21304   1.00000   0.00000   0.00000  -0.12300   0.00000   0.00000   0.00000\n"},
};

TEST(AseAgreement, HandWrittenVariants) {
  TempDir dir;
  for (const auto& c : handWritten) {
    SCOPED_TRACE(c.name);
    // The row's name serves as the file name and has no extension, so the format has to come from
    // the row, not from a guess.
    const std::string path = dir.write(c.name, c.text);
    // Calls the comparison directly instead of expectAgreement, so that a failure is labelled with
    // the row's name.
    expectSameFrames(nativeFrames(path, c.format, c.options),
                     aseFrames(path, c.format, c.options, c.aseStyle), c.name);
  }
}

// A data file's masses name its elements as ASE's table of atomic masses does: each element's
// mass read back gives that element where it is a standard atomic weight; the isotope masses ASE
// gives the others (Tc, Pm, Po, ...) name none, or a neighbour with a standard weight as near.
TEST(AseAgreement, LammpsDataMassesNameAsesElements) {
  // The array is indexed by atomic number, with entry 0 for the placeholder X. tolist() turns it
  // into a plain list of floats, which pybind11's stl.h converts to a vector.
  const std::vector<double> masses =
      py::module_::import("ase.data").attr("atomic_masses").attr("tolist")().cast<std::vector<double>>();
  // An ASSERT, since the loop below indexes up to masses[118] and must not run on a shorter table.
  ASSERT_EQ(masses.size(), 119u);
  for (std::int32_t z = 1; z < 119; ++z) {
    SCOPED_TRACE(z);
    // True for 1 to 83 without 43 (Tc) and 61 (Pm), and for 90 to 92 (Th, Pa, U). So 84 (Po) is
    // false and 91 is true.
    const bool standard = (z <= 83 && z != 43 && z != 61) || (z >= 90 && z <= 92);
    char mass[32];
    // 17 significant digits give back the same double when read, so rounding in the text can't
    // shift a mass towards a neighbour. The longest such text, with sign, point and exponent, is
    // about 24 characters and fits the buffer.
    std::snprintf(mass, sizeof mass, "%.17g", masses[z]);
    // The single atom has type 3 and no type map is passed, so the element has to come from the
    // Masses line. A reader that took the type for the atomic number would give lithium each time.
    auto frames = detail::nativeFramesOfText(
        std::string("c\n1 atoms\n0 9 xlo xhi\n0 9 ylo yhi\n0 9 zlo zhi\nMasses\n\n3 ") + mass +
            "\n\nAtoms # atomic\n\n1 3 0 0 0\n",
        "lammps-data", {});
    Structure frame;
    // Stops the test if there is no frame, because atoms[0] is read next.
    ASSERT_TRUE(frames->next(frame));
    if (standard)
      EXPECT_EQ(frame.atoms[0].atomicNumber, z);
    else
      EXPECT_NE(frame.atoms[0].atomicNumber, z);
  }
}

// ASE has no element for atomic numbers past its table, and reading such a file through it fails;
// the native reader refuses them itself rather than handing the file to ASE.
TEST(AseAgreement, AtomicNumbersPastTheElementTableAreRefusedByBoth) {
  TempDir dir;
  // (ASE reads the column in 32 bits: 4294967302 wraps round to carbon there, and is refused here.)
  for (const char* z : {"119", "999"}) {
    SCOPED_TRACE(z);
    const std::string path = dir.write(
        "z.extxyz", std::string("2\nProperties=species:S:1:pos:R:3:Z:I:1\nC 0 0 0 6\nC 0 0 1 ") + z + "\n");
    // Stays empty if nothing is thrown, which then fails the comparison with the expected message.
    std::string native;
    try {
      nativeFrames(path, "extxyz", {});
    } catch (const UnsupportedFeature& error) {
      // A hand-over to ASE has its own handler, ahead of the general one, and gets a prefix, so it
      // can't pass for the native reader's own refusal.
      native = std::string("handed to ASE: ") + error.what();
    } catch (const std::runtime_error& error) {
      native = error.what();
    }
    EXPECT_EQ(native, "Line 4 of '" + path +
                          "': expected an atomic number from 0 to 118 in column 5, found '" + z + "'.");
    // ASE reads the number but has no element for it: its symbols, formula and printout fail.
    py::dict scope;
    scope["path"] = path;
    // Reading alone isn't enough to show the failure; the symbols have to be looked up. Only an
    // IndexError counts as a refusal, and another exception leaves the script.
    runPythonScript(R"(
import ase.io
try:
    [atoms.get_chemical_symbols() for atoms in ase.io.read(path, index=":")]
    refused = False
except IndexError:
    refused = True
)",
                    scope);
    EXPECT_TRUE(scope["refused"].cast<bool>());
  }
}

// ASE's guess from the name and content (or none), next to the native one.
std::string aseFiletype(const std::string& path) {
  py::dict scope;
  scope["path"] = path;
  // Both branches set guess, so the lookup after the script finds it. A failed guess comes back as
  // an empty string, the same value nativeFormat gives for a file it has no format for.
  runPythonScript(R"(
from ase.io.formats import filetype
try:
    guess = filetype(path)
except Exception:
    guess = ""
)",
                  scope);
  return scope["guess"].cast<std::string>();
}

// ASE reads a compressed file by its extension; the own readers decompress it themselves.
TEST(AseAgreement, CompressedFiles) {
  TempDir dir;
  py::dict scope;
  scope["dir"] = dir.path().string();
  // Each compressed copy holds the exact bytes of the plain file. The with block closes it, which
  // writes the end of the compressed stream, before the C++ side opens it.
  runPythonScript(R"(
import bz2, gzip, lzma
import numpy as np
import ase.io
from ase.build import graphene
rng = np.random.default_rng(11)
frames = []
for k in range(40):
    a = graphene(size=(4, 4, 1), vacuum=6.0)
    a.pbc = (True, True, False)
    a.positions += rng.normal(scale=0.05, size=a.positions.shape)
    frames.append(a)
ase.io.write(f"{dir}/sheet.extxyz", frames, format="extxyz")
ase.io.write(f"{dir}/sheet.gro", frames[0], format="gromacs")
for name in ["sheet.extxyz", "sheet.gro"]:
    data = open(f"{dir}/{name}", "rb").read()
    for opener, ext in [(gzip.open, "gz"), (bz2.open, "bz2"), (lzma.open, "xz")]:
        with opener(f"{dir}/{name}.{ext}", "wb") as f:
            f.write(data)
)",
                  scope);
  for (const auto& [name, format] : {std::pair{"sheet.extxyz", "extxyz"}, std::pair{"sheet.gro", "gromacs"}}) {
    // A std::string rather than a const char*, because name + ext needs a string on one side.
    for (const std::string ext : {".gz", ".bz2", ".xz"}) {
      const std::string path = dir.file(name + ext);
      // No format is named here, so it must be found behind the compression extension:
      // sheet.gro.gz has to come out as gromacs.
      const auto frames = openTrajectory(path, {}, nullptr);
      EXPECT_EQ(frames->format(), format) << path;
      std::vector<Structure> native;
      // One Structure is handed to next() again and again, and push_back stores a copy of each
      // frame before the next call overwrites it.
      for (Structure frame; frames->next(frame);) native.push_back(frame);
      expectSameFrames(native, aseFrames(path, format, {}), path);
    }
  }
}

TEST(AseAgreement, ShippedExamples) {
  const std::string examples = TARVELO_EXAMPLES_DIR;
  // An empty format marks a file that no native reader takes. It is still checked for the guess,
  // but not read.
  const struct {
    const char* file;
    const char* format;
  } cases[] = {
      {"graphene-oxide-sheet.extxyz", "extxyz"},
      {"graphene-oxide-sheet.xyz", "extxyz"},
      {"graphene-oxide-sheet.lammpstrj", "lammps-dump-text"},
      {"graphene-oxide-sheet.data", "lammps-data"},
      {"POSCAR", "vasp"},
      {"XDATCAR", "vasp-xdatcar"},
      {"graphene-oxide-sheet.gro", "gromacs"},
      {"graphene-oxide-sheet.cif", ""},
  };
  for (const auto& c : cases) {
    const std::string path = examples + "/" + c.file;
    SCOPED_TRACE(c.file);
    EXPECT_EQ(detail::nativeFormat(path, ""), c.format);
    const std::string guess = aseFiletype(path);
    // ASE finds no format for *.data; everywhere else the guesses agree or ours is empty.
    if (std::string(c.format) != "lammps-data") {
      // For a named format both sides must be true, so ASE's guess has to be equal to it. For the
      // .cif row both must be false: ASE's guess must differ from the empty string, so ASE has to
      // recognise the file that the native side leaves alone.
      EXPECT_EQ(guess == c.format, std::string(c.format) != "");
    }
    if (std::string(c.format).empty()) continue;
    // The same map goes to each file, giving types 1, 2 and 3 as C, O and H to both readers.
    const ReadOptions options{{6, 8, 1}, ""};
    expectSameFrames(nativeFrames(path, c.format, options), aseFrames(path, c.format, options), c.file);
  }
}

}  // namespace
}  // namespace tarvelo::test
