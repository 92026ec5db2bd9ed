/*
 * Checks the native readers of atom files against short texts: which frames they give, which error
 * they raise for bad input, and which input they leave to ASE. The tests feed a text in memory, a
 * file in a temporary directory or a pipe to a frames object, then call next() or skip() on it
 * until it returns false, reading note() and fractionRead() along the way. Most tests are tables
 * of cases run in one loop, with SCOPED_TRACE naming the case that failed. Messages carry line
 * numbers, so a line added to a shared header text shifts the numbers the tables expect.
 */
#include "tarvelo/io/detail/native_readers.hpp"

#include "tarvelo/io/detail/format_guess.hpp"
#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/detail/xyz_atom_counts.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

using tarvelo::test::TempDir;

// Runs a text through the reader of the format until next() returns false and hands back the
// frames. The name "in.txt" is what the expected messages quote as the file, so changing it here
// breaks the tables below.
std::vector<Structure> readText(const std::string& text, const std::string& format,
                                const ReadOptions& options = {}) {
  auto frames = detail::nativeFramesOfText(text, format, options, "in.txt");
  std::vector<Structure> out;
  // One Structure is reused for every read; push_back stores a copy, so a later next() does not
  // change the frames already collected.
  Structure frame;
  while (frames->next(frame)) out.push_back(frame);
  return out;
}

const std::string dumpHeader =
    "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\n";

// Each bad input: a std::runtime_error (not a fall-back to ASE) naming the line and what was expected.
TEST(NativeReaders, BadInputNamesLineAndExpectation) {
  // A row holds the format, the text and a part of the message expected. The rows cover texts that
  // end early, counts that are too large, fields that are no number or not finite, and sections
  // that are missing or out of order.
  const struct {
    const char* format;
    // Some numbers probe integer limits. 4294967302 is 2^32 + 6, so a Z cut to 32 bits would pass
    // as 6, carbon. Two columns of width 9223372036854775807 would overflow a signed 64-bit sum;
    // the expected message gives 9223372036854775811, which is the 4 columns of species and pos
    // plus the first wide one, so the second is never added.
    std::string text;
    // Compared as a substring, so a row may leave out the start of the message or stop before a
    // part it does not pin down, as "is more than" does.
    const char* message;
  } cases[] = {
      {"extxyz", "3\n\nC 0 0 0\n",
       "'in.txt' ends after line 3: expected 3 atom lines in this frame, found 1."},
      {"extxyz", "2\n\nC 0 0 0\nC 1 1 1\nC 2 2 2\n",
       "Line 5 of 'in.txt': expected an atom count, found 'C 2 2 2'."},
      {"extxyz", "1\n\nC 0 x 0\n", "Line 3 of 'in.txt': expected a real number in column 3, found 'x'."},
      {"extxyz", "1\n\nC 0 0",
       "Line 3 of 'in.txt': expected 4 fields for the properties species:S:1:pos:R:3, found 3."},
      {"extxyz", "999999999999\n\nC 0 0 0\n", "Line 1 of 'in.txt': the atom count 999999999999 is more than"},
      {"extxyz", "1\nLattice=\"1 0 0 0 1 0\"\nC 0 0 0\n",
       "Line 2 of 'in.txt': expected 9 numbers in Lattice"},
      {"extxyz", "1\n\nQq 0 0 0\n", "Line 3 of 'in.txt': expected an element symbol, found 'Qq'."},
      {"extxyz", "1\n", "Line 1 of 'in.txt': the atom count 1 is more than the rest of the file can hold."},
      {"extxyz", "0\n", "'in.txt' ends after line 1: expected the comment line of a frame of 0 atoms."},
      {"extxyz", "1\nProperties=species:S:1:pos:R:3:junk:R:100000000\nC 0 0 0 1\n",
       "Line 2 of 'in.txt': the properties declare 100000004 columns, more than a line of the file can "
       "hold."},
      {"extxyz", "0\nProperties=species:S:1:pos:R:3:junk:R:9223372036854775807:more:R:9223372036854775807\n",
       "Line 2 of 'in.txt': the properties declare 9223372036854775811 columns, more than a line of the "
       "file"},
      {"extxyz", "1\nProperties=species:S:1:pos:R:3:junk:R:20\nC 0 0 0 1\n",
       "Line 2 of 'in.txt': the properties declare 24 columns, more than a line of the file can hold."},
      {"extxyz", "1\nProperties=species:S:1:pos:R:3:Z:I:1\nC 0 0 0 999\n",
       "Line 3 of 'in.txt': expected an atomic number from 0 to 118 in column 5, found '999'."},
      {"extxyz", "1\nProperties=Z:I:1:pos:R:3\n119 0 0 0\n",
       "Line 3 of 'in.txt': expected an atomic number from 0 to 118 in column 1, found '119'."},
      {"extxyz", "1\nProperties=Z:I:1:pos:R:3\n-1 0 0 0\n",
       "Line 3 of 'in.txt': expected an atomic number from 0 to 118 in column 1, found '-1'."},
      {"extxyz", "1\nProperties=Z:I:1:pos:R:3\n4294967302 0 0 0\n",
       "Line 3 of 'in.txt': expected an atomic number from 0 to 118 in column 1, found '4294967302'."},
      {"xyz", "1\n\nC 0 0 0\n\n", "Line 4 of 'in.txt': expected an atom count, found a blank line."},
      {"lammps-dump-text", dumpHeader + "ITEM: ATOMS id type x y z\n1 1 0 0 0\n",
       "ends after line 10: expected 2 atom lines after ITEM: ATOMS, found 1; the file ends inside frame 0 (a dump "
       "still being written?): select the frames before it, for example with --index :0."},
      {"lammps-dump-text", "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: ATOMS id type x y z\n",
       "Line 5 of 'in.txt': expected 'ITEM: BOX BOUNDS', found 'ITEM: ATOMS id type x y z'."},
      {"lammps-dump-text", "ITEM: NUMBER OF ATOMS\n2\n", "Line 1 of 'in.txt': expected 'ITEM: TIMESTEP'"},
      {"lammps-dump-text", "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 inf\n",
       "Line 6 of 'in.txt': expected a finite box bound, found 'inf'."},
      {"lammps-dump-text", "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 nan\n",
       "Line 6 of 'in.txt': expected a finite box bound, found 'nan'."},
      {"lammps-dump-text", dumpHeader + "ITEM: ATOMS id type x y z\n1 1 0 0 0\n2 1 0 zero 0\n",
       "Line 11 of 'in.txt': expected a number in column y, found 'zero'."},
      {"lammps-dump-text", dumpHeader + "ITEM: ATOMS id type x y z\n1 1 0 0 0\n2 1 0 0\n",
       "Line 11 of 'in.txt': expected 5 fields like the first atom line, found 4."},
      {"lammps-dump-text", "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n999999999999\n",
       "Line 4 of 'in.txt': the number of atoms 999999999999 is more than"},
      {"lammps-dump-text", dumpHeader + "ITEM: ATOMS id x y z\n1 0 0 0\n2 0 0 0\n",
       "Line 9 of 'in.txt': expected an element or type column in ITEM: ATOMS."},
      {"lammps-dump-text", dumpHeader + "ITEM: ATOMS id type x y z\n1 4 0 0 0\n2 1 0 0 0\n",
       "Line 10 of 'in.txt': atom type 4 has no element in the type map."},
      {"lammps-data", "c\n2 atoms\n0 1 xlo xhi\n0 1 ylo yhi\n0 1 zlo zhi\nAtoms # atomic\n1 1 0 0 0\n",
       "expected 2 atom lines in the Atoms section as the header says, found 1."},
      {"lammps-data", "c\n1 atoms\n0 1 xlo xhi\n0 1 ylo yhi\n0 inf zlo zhi\nAtoms # atomic\n1 1 0 0 0\n",
       "Line 5 of 'in.txt': expected a finite box bound before 'zlo zhi', found 'inf'."},
      {"lammps-data", "c\n1 atoms\n0 1 xlo xhi\n0 1 ylo yhi\n0 1 zlo zhi\nAtoms # atomic\n1 1 0 a 0\n",
       "Line 7 of 'in.txt': expected a coordinate in field 4, found 'a'."},
      {"lammps-data", "c\n1 atoms\n0 1 xlo xhi\n0 1 ylo yhi\nAtoms # atomic\n1 1 0 0 0\n",
       "expected a header line 'zlo zhi'."},
      {"lammps-data",
       "c\n1 atoms\n0 1 xlo xhi\n0 1 ylo yhi\n0 1 zlo zhi\nMasses\n2 1.0\nAtoms # atomic\n1 1 0 0 0\n",
       "expected a mass for atom type 1 in the Masses section."},
      {"vasp", "c\n1.0\n1 0 0\n0 1 0\n0 0 1\nC\n2\nDirect\n0 0 0\n",
       "ends after line 9: expected 2 atom positions."},
      {"vasp", "c\n1.0\n1 0 0\n0 1 0\n0 0 1\nC\n1\nDirect\n0 0 x\n",
       "Line 9 of 'in.txt': expected a coordinate, found 'x'."},
      {"vasp", "c\nscale\n", "Line 2 of 'in.txt': expected the scale factor, found 'scale'."},
      {"vasp-xdatcar",
       "r\n1\n5 0 0\n0 5 0\n0 0 5\nC\n2\nDirect configuration=  1\n0 0 0\n0.5 0.5 0.5\n"
       "r\n1\n5 0 0\n0 5 0\n0 0 5\nC\n3\nDirect configuration=  2\n0 0 0\n0.5 0.5 0.5\n0.2 0.2 0.2\n",
       "Line 17 of 'in.txt': expected 2 atoms as in the frames before, found 3."},
      {"vasp-xdatcar",
       "r\n1\n5 0 0\n0 5 0\n0 0 5\nC\n2\nDirect configuration=  1\n0 0 0\nDirect configuration=  2\n",
       "Line 10 of 'in.txt': expected 2 atom positions in the frame, found 1 before the next configuration."},
      {"vasp-xdatcar", "r\n1\n5 0 0\n0 5 0\n0 0 5\nC\n2\nDirect configuration=  1\n0 0 0\n0.5 0.5",
       "Line 10 of 'in.txt': expected three coordinates, found 2 fields."},
      {"gromacs",
       "t\n1\n    1GRA      C    1   0.000   0.000   0.000\n    1GRA      C    2   0.100   0.000   0.000\n1 "
       "1 1\n",
       "Line 4 of 'in.txt': expected the box vectors, found '1GRA'."},
      {"gromacs",
       "t\n1\n    1GRA      C    1   0.000   0.000   0.000\n1 1 1\n    1GRA      C    2   0.1   0.0   0.0\n",
       "Line 5 of 'in.txt': expected the end of the file or a next frame (a title line and a number of atoms) "
       "after the box line (is the number of atoms right?)."},
      {"gromacs", "t\n3\n    1GRA      C    1   0.000   0.000   0.000\n   1 1 1\n",
       "Line 4 of 'in.txt': the file holds 1 atom, the header says 3."},
      {"gromacs", "t\n1\n    1GRA      C    1   0.000   0.000   0.000\n",
       "expected the box line after 1 atom lines."},
      {"gromacs", "t\n1\n    1GRA      C    1   0.000   0.000   0.000\n1 1 nan\n",
       "Line 4 of 'in.txt': expected a finite box vector component, found 'nan'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      readText(c.text, c.format, ReadOptions{{6}, ""});
      // Reached only when the text was read without an error. ADD_FAILURE records the failure and
      // lets the loop go on, so one run shows every failing row.
      ADD_FAILURE() << "no error";
    } catch (const UnsupportedFeature& error) {
      // Handlers are tried in order, so this one has to stand before the one for
      // std::runtime_error: were UnsupportedFeature derived from it, the other order would let a
      // fall-back pass as a proper error.
      ADD_FAILURE() << "fell back to ASE: " << error.what();
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// Features the native readers leave to ASE, which reads them (or reports its own error).
TEST(NativeReaders, FeaturesLeftToAse) {
  // These texts are not plainly wrong, but hold something the native reader does not take on: cell
  // vectors after the atoms, a lone carriage return, a repeated atom id, an atom style such as
  // sphere, or a POSCAR whose elements stand in the title line alone. A reader that learns one of
  // them needs its row moved to a test of the values read.
  const struct {
    const char* format;
    std::string text;
  } cases[] = {
      {"extxyz", "1\n\nC 0 0 0\nVEC1 1 0 0\n"},
      {"extxyz", "2\n\nC 0 0 0\rC 1 1 1\n"},
      {"extxyz", "1\ninfo=\"_JSON {}\"\nC 0 0 0\n"},
      {"extxyz", "1\nProperties=species:S:1:pos:R:2\nC 0 0\n"},
      {"lammps-dump-text",
       "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n1\nITEM: BOX BOUNDS pp pp pp\n0 1\n0 1\n0 1\n"},
      {"lammps-dump-text", dumpHeader + "ITEM: ATOMS id type x y z\n1 1 0 0 0\n1 1 1 1 1\n"},
      {"lammps-dump-text", dumpHeader + "ITEM: ATOMS id type x y z c_q[1] c_q[2] c_q[3] c_q[4]\n"},
      {"lammps-data", "c\n1 atoms\n0 1 xlo xhi\n0 1 ylo yhi\n0 1 zlo zhi\nAtoms # sphere\n1 1 1 1 0 0 0\n"},
      {"vasp", "C O\n1.0\n1 0 0\n0 1 0\n0 0 1\n1 1\nDirect\n0 0 0\n0.5 0.5 0.5\n"},
      {"vasp-xdatcar", "r\n1\n5 0 0\n0 5 0\n0 0 5\nC\n1\nCartesian configuration=  1\n0 0 0\n"},
      {"gromacs", "t\n1\n    1GRA      C    1   0.000   0.000   0.000\n1 1 1\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // EXPECT_THROW accepts the named type or one derived from it, so a plain std::runtime_error
    // fails the row. That keeps "let ASE try" apart from "the input is bad".
    EXPECT_THROW(readText(c.text, c.format), UnsupportedFeature);
  }
}

std::string lammpsData(const std::string& masses, const std::string& atomsLine, const std::string& atoms) {
  std::size_t count = 0;
  // The atom count of the header is the number of newlines: the comparison adds 1 for a newline
  // and 0 for any other character. The last atom line must end in one too, or the header would
  // declare an atom too few.
  for (char c : atoms) count += c == '\n';
  // The masses passed in end in a newline, so the one added after them makes the blank line that
  // separates the Masses section from the Atoms line.
  return "c\n" + std::to_string(count) + " atoms\n0 9 xlo xhi\n0 9 ylo yhi\n0 9 zlo zhi\n" +
         (masses.empty() ? "" : "Masses\n\n" + masses + "\n") + atomsLine + "\n\n" + atoms;
}

// Without an element map, a data file's types take the elements of their masses when every type
// in use has an element's standard atomic weight (within 0.01 u); the reader says
// which in its note. Otherwise types stay atomic numbers, as ASE reads them.
TEST(NativeReaders, LammpsDataElementsFromMasses) {
  // One atom for each of the types 1 to 5, so the list of atomic numbers read back shows directly
  // which element each type was given.
  const std::string fiveTypes = "1 1 0 0 0\n2 2 1 0 0\n3 3 2 0 0\n4 4 3 0 0\n5 5 4 0 0\n";
  const struct {
    const char* name;
    // The limit of 0.01 u is met from both sides. Mass 1 is 0.008 from hydrogen's 1.008 and 16 is
    // 0.001 from oxygen's 15.999, so both match; 12.022 is 0.011 from carbon's 12.011 and does
    // not. One type in use without a match turns the guess off for the others as well: masses
    // 12.011 and 50.0 give the numbers 1 and 2, not carbon and 2.
    std::string masses;
    std::string atoms;
    // An empty value gives no element map. With a map the masses no longer choose the element but
    // still check it against a wider limit: 14.6 mapped to oxygen is 1.399 away and stays silent,
    // while 12.011 mapped to nitrogen is 1.996 away and is reported.
    ReadOptions options;
    std::vector<std::int32_t> numbers;
    // The whole note, not a part of it. Empty means the reader has nothing to say; several
    // warnings are joined by a newline, in the order of the types.
    const char* note;
  } cases[] = {
      {"published GO model", "1 12.0107\n2 1.00794\n3 15.9994\n4 16\n5 1\n", fiveTypes, {}, {6, 1, 8, 8, 1},
       "the elements of the LAMMPS atom types of 'in.txt' are taken from their masses: 1=C,2=H,3=O,4=O,5=H"},
      {"a mass of no element", "1 12.011\n2 50.0\n", "1 1 0 0 0\n2 2 1 0 0\n", {}, {1, 2}, ""},
      {"just outside 0.01 u", "1 12.022\n", "1 1 0 0 0\n", {}, {1}, ""},
      {"an element without a standard atomic weight", "1 97.0\n", "1 1 0 0 0\n", {}, {1}, ""},
      {"types not in use are not asked", "1 12.011\n2 0.5\n", "1 1 0 0 0\n", {}, {6},
       "the elements of the LAMMPS atom types of 'in.txt' are taken from their masses: 1=C"},
      {"the map wins, and says where it is far from the masses", "1 12.011\n2 15.999\n", "1 1 0 0 0\n2 2 1 0 0\n",
       {{7, 9}, ""}, {7, 9},
       "LAMMPS atom type 1 of 'in.txt' has the mass 12.011, but the element map names N, whose standard atomic "
       "weight is 14.007; check the element map\nLAMMPS atom type 2 of 'in.txt' has the mass 15.999, but the "
       "element map names F, whose standard atomic weight is 18.998; check the element map"},
      // Within 1.5 u of the standard atomic weight (a united-atom CH2 is not): no word.
      {"a map near the masses", "1 12.5\n2 14.6\n", "1 1 0 0 0\n2 2 1 0 0\n", {{6, 8}, ""}, {6, 8}, ""},
      {"a map that names hydrogens oxygens", "1 12.011\n2 1.008\n3 15.999\n",
       "1 1 0 0 0\n2 2 1 0 0\n3 3 2 0 0\n", {{6, 8, 1}, ""}, {6, 8, 1},
       "LAMMPS atom type 2 of 'in.txt' has the mass 1.008, but the element map names O, whose standard atomic "
       "weight is 15.999; check the element map\nLAMMPS atom type 3 of 'in.txt' has the mass 15.999, but the "
       "element map names H, whose standard atomic weight is 1.008; check the element map"},
      {"no masses", "", "1 1 0 0 0\n2 2 1 0 0\n", {}, {1, 2}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the reader directly instead of through readText, because the note belongs to the
    // frames object, which readText drops.
    auto frames = detail::nativeFramesOfText(lammpsData(c.masses, "Atoms # atomic", c.atoms), "lammps-data",
                                             c.options, "in.txt");
    Structure frame;
    ASSERT_TRUE(frames->next(frame));
    std::vector<std::int32_t> numbers;
    for (const Atom& atom : frame.atoms) numbers.push_back(atom.atomicNumber);
    EXPECT_EQ(numbers, c.numbers);
    // Read after next(), once the frame with its masses and atoms has been parsed.
    EXPECT_EQ(frames->note(), c.note);
  }
}

// An Atoms line that names no style: the field count tells it where only one style fits.
TEST(NativeReaders, LammpsDataAtomStyleFromFieldCount) {
  // The field counts and the styles they lead to: 5 is atomic (id, type, x, y, z) and 7 is full
  // (id, molecule, type, charge, x, y, z). Three image flags at the end make these 8 and 10.
  const struct {
    const char* atomsLine;
    // The x values 0.5 and 1.5 show which style was chosen: they stand in field 3 of an atomic
    // line and in field 5 of a full one, so a wrong choice reads another column.
    std::string atoms;
    std::vector<double> x;  ///< empty: the error below
    // Rows that are read without an error leave this out and take the default.
    const char* error = "";
  } cases[] = {
      {"Atoms", "1 1 0.5 0 0\n2 1 1.5 0 0\n", {0.5, 1.5}},
      {"Atoms #", "1 1 0.5 0 0 0 0 0\n2 1 1.5 0 0 0 0 1\n", {0.5, 1.5}},
      {"Atoms", "1 7 1 0.0 0.5 0 0\n2 7 1 0.0 1.5 0 0\n", {0.5, 1.5}},
      {"Atoms", "1 7 1 0.0 0.5 0 0 0 0 0\n2 7 1 0.0 1.5 0 0 0 0 0\n", {0.5, 1.5}},
      // charge and molecular both have 6 fields: read as full, as ASE does, which fails
      {"Atoms", "1 1 0.5 0.5 0 0\n", {}, "expected an atom line of atom style 'full', found 6 fields"},
      // the first line tells the style; a line of another count is then wrong
      {"Atoms", "1 1 0.5 0 0\n2 7 1 0.0 1.5 0 0\n", {},
       "Line 9 of 'in.txt': expected an atom line of atom style 'atomic', found 7 fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atoms);
    const std::string text = lammpsData("", c.atomsLine, c.atoms);
    // An empty list of x values marks a row that must fail. Its branch ends with continue, so the
    // checks of a successful read below are not run for it.
    if (c.x.empty()) {
      try {
        readText(text, "lammps-data", ReadOptions{{6}, ""});
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
      }
      continue;
    }
    const auto frames = readText(text, "lammps-data", ReadOptions{{6}, ""});
    ASSERT_EQ(frames.size(), 1u);
    std::vector<double> x;
    for (const Atom& atom : frames[0].atoms) x.push_back(atom.position.x);
    // Exact comparison is sound here, as 0.5 and 1.5 have exact binary values.
    EXPECT_EQ(x, c.x);
  }
}

// Species or Z name the element; with both, the Z column wins whatever the species say, as in ASE.
TEST(NativeReaders, ElementFromSpeciesOrZ) {
  // In the third case the species say C and O while Z says 8 and 1, and the result is {8, 1}. The
  // last case puts the Z column first, which shows that the order of the columns does not decide
  // which one wins.
  const struct {
    const char* text;
    std::vector<std::int32_t> numbers;
  } cases[] = {
      {"2\nProperties=species:S:1:pos:R:3\nC 0 0 0\nO 1 0 0\n", {6, 8}},
      {"2\nProperties=Z:I:1:pos:R:3\n6 0 0 0\n1 0 0 1.1\n", {6, 1}},
      {"2\nProperties=species:S:1:pos:R:3:Z:I:1\nC 0 0 0 8\nO 1 0 0 1\n", {8, 1}},
      {"1\nProperties=Z:I:1:pos:R:3:species:S:1\n8 0 0 0 C\n", {8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Structure> frames = readText(c.text, "extxyz");
    ASSERT_EQ(frames.size(), 1u);
    std::vector<std::int32_t> numbers;
    for (const Atom& atom : frames[0].atoms) numbers.push_back(atom.atomicNumber);
    EXPECT_EQ(numbers, c.numbers);
  }
}

// A .gro line has fixed columns whose width follows from the distance between decimal points. In "
// 0.12345   1.00000" the points are 10 characters apart, so a coordinate is 10 wide; with three
// decimals it would be 8. The second text changes from 10 to 8 between its atom lines and must be
// refused, not cut at the wrong places.
TEST(NativeReaders, GromacsFieldWidthFollowsTheDecimalPointsOfTheFirstAtomLine) {
  // gmx ... -ndec 5: coordinates %10.5f, velocities %10.6f.
  const std::string text =
      "t\n2\n    1GRA      C    1   0.12345   1.00000  -2.50000  0.123456 -0.500000  1.000000\n"
      "    1GRA      C    2  10.00000   0.00001   3.33333  0.000000  0.000000  0.000000\n   2.00000   2.00000   2.00000\n";
  const std::vector<Structure> frames = readText(text, "gromacs");
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].atoms.size(), 2u);
  // Coordinates come out ten times the number in the file, as .gro uses nanometres: 0.12345
  // becomes 1.2345. The product may be off in the last bit, which EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(frames[0].atoms[0].position.x, 1.2345);
  EXPECT_DOUBLE_EQ(frames[0].atoms[0].position.z, -25.0);
  EXPECT_DOUBLE_EQ(frames[0].atoms[1].position.x, 100.0);
  EXPECT_DOUBLE_EQ(frames[0].atoms[1].position.y, 0.0001);
  EXPECT_EQ(frames[0].cell.a, (Vec3{20, 0, 0}));
  // The width the first line shows holds for every line.
  EXPECT_THROW(readText("t\n2\n    1GRA      C    1   0.12345   1.00000  -2.50000\n"
                        "    1GRA      C    2   0.000   0.000   0.000\n   2.0 2.0 2.0\n",
                        "gromacs"),
               std::runtime_error);
}

// The nine numbers are in the order of the .gro format: the x of a, y of b and z of c first, then
// a's y and z, b's x and z, and c's x and y. Where two numbers touch, the minus sign does not
// separate them by blanks, so the line cannot simply be split at spaces.
TEST(NativeReaders, GromacsBoxLineOfNineNumbersWithoutSpacesBetweenSome) {
  // %10.5f leaves no space before a component of ten characters.
  const std::string text =
      "t\n1\n    1GRA      C    1   0.000   0.000   0.000\n"
      "1000.00000   2.00000   3.00000   0.00000   0.00000-100.00000   0.00000-100.00000   1.50000\n";
  const std::vector<Structure> frames = readText(text, "gromacs");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].cell.a, (Vec3{10000, 0, 0}));
  // Made from the sixth, second and seventh numbers: -100, 2 and 0, times ten.
  EXPECT_EQ(frames[0].cell.b, (Vec3{-1000, 20, 0}));
  // Made from the eighth, ninth and third numbers: -100, 1.5 and 3, times ten.
  EXPECT_EQ(frames[0].cell.c, (Vec3{-1000, 15, 30}));
  // "1.000001.0" has two decimal points and no split that fits, so an error is expected rather
  // than a guessed box.
  EXPECT_THROW(readText("t\n1\n    1GRA      C    1   0.000   0.000   0.000\n1.000001.0 2 3\n", "gromacs"),
               std::runtime_error);
}

TEST(NativeReaders, GromacsIonsAreTheirElementsAndNamesOfNoElementAreSaid) {
  // CL and NA are each alone in their residue and become chlorine (17) and sodium (11). In 4LIG
  // the names CL and CA share a residue, so both are read as carbon (6). The same name CL thus
  // gives two elements in one file.
  const std::string ions =
      "salt\n6\n    1SOL     OW    1   0.126   1.624   1.679\n    1SOL    HW1    2   0.190   1.661   1.747\n"
      "    2CL      CL    3   1.000   1.000   1.000\n    3NA      NA    4   2.000   1.000   1.000\n"
      "    4LIG     CL    5   0.500   0.500   0.500\n    4LIG     CA    6   0.600   0.500   0.500\n"
      "   3.00000   3.00000   3.00000\n";
  auto frames = detail::nativeFramesOfText(ions, "gromacs", {}, "salt.gro");
  Structure frame;
  ASSERT_TRUE(frames->next(frame));
  std::vector<std::int32_t> numbers;
  for (const Atom& atom : frame.atoms) numbers.push_back(atom.atomicNumber);
  // In a residue of several atoms the first letter is the element, as ASE guesses.
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{8, 1, 17, 11, 6, 6}));
  // Every atom got an element, so there is nothing to report.
  EXPECT_EQ(frames->note(), "");

  // Atoms named 1 and 2 hold no letter to take an element from, while the third is named C; hence
  // "2 of the 3 atoms" in the note.
  const std::string vmd = "vmd\n3\n    1GRA      1    1   0.000   0.000   0.000\n    1GRA      2    2   0.142   0.000   0.000\n"
                          "    1GRA      C    3   0.284   0.000   0.000\n   1.0 1.0 1.0\n";
  auto unnamed = detail::nativeFramesOfText(vmd, "gromacs", {}, "vmd.gro");
  ASSERT_TRUE(unnamed->next(frame));
  // Atomic number 0 stands for no element. The file is still read, and the note tells the user
  // about it.
  EXPECT_EQ(frame.atoms[0].atomicNumber, 0);
  EXPECT_EQ(unnamed->note(),
            "the atom names of 2 of the 3 atoms of 'vmd.gro' name no element, so those atoms are analysed as no "
            "element; give a file that names the elements (extended XYZ, PDB, a LAMMPS data file) as the topology "
            "(--topology, topology= in Python)");
}

// skip() and next() move through the same sequence, so they can be mixed freely. The middle frame
// has 2 atoms and its neighbours 1, so the size read after the first skip shows that exactly one
// frame was passed over.
TEST(NativeReaders, SkipPassesOverFramesInStep) {
  const std::string text = "1\n\nC 0 0 0\n2\n\nO 0 0 0\nH 1 0 0\n1\n\nN 0 0 0\n";
  auto frames = detail::nativeFramesOfText(text, "extxyz", {});
  Structure frame;
  EXPECT_TRUE(frames->skip());
  ASSERT_TRUE(frames->next(frame));
  EXPECT_EQ(frame.atoms.size(), 2u);
  EXPECT_TRUE(frames->skip());
  // At the end skip() returns false, as next() does, so a caller can count the frames it really
  // passed.
  EXPECT_FALSE(frames->skip());
  EXPECT_DOUBLE_EQ(frames->fractionRead(), 1.0);

  // The atom with id 2 is written first. No type map is given, so types 1 and 6 are taken as
  // atomic numbers, and finding 6 at index 0 means id 1 was moved to the front.
  const std::string dump = dumpHeader + "ITEM: ATOMS id type x y z\n2 1 0 0 0\n1 6 1 0 0\n";
  auto dumps = detail::nativeFramesOfText(dump + dump, "lammps-dump-text", {});
  EXPECT_TRUE(dumps->skip());
  ASSERT_TRUE(dumps->next(frame));
  EXPECT_EQ(frame.atoms[0].atomicNumber, 6);  // sorted by id
  EXPECT_FALSE(dumps->next(frame));
}

// A frame must not keep anything of the frame read into it before.
TEST(NativeReaders, ReusedFrameIsRebuilt) {
  // The first frame has a cell and 2 atoms, the second has no Lattice and 1 atom, so a cell or
  // atom left over from the first would show in the second.
  auto frames = detail::nativeFramesOfText(
      "2\nLattice=\"3 0 0 0 3 0 0 0 3\"\nC 0 0 0\nC 1 1 1\n1\n\nO 0 0 0\n", "extxyz", {});
  Structure frame;
  frame.setScalarArray("old", {});
  ASSERT_TRUE(frames->next(frame));
  // Joins atoms 0 and 1. If the bond outlived the next read, index 1 would point past the single
  // atom of the new frame.
  frame.forceBond(0, 1);
  ASSERT_TRUE(frames->next(frame));
  EXPECT_EQ(frame.atoms.size(), 1u);
  EXPECT_FALSE(frame.cell.hasVolume());
  EXPECT_EQ(frame.cell.pbc, (std::array<bool, 3>{false, false, false}));
  EXPECT_TRUE(frame.forcedBonds.empty());
}

// With an empty format argument nativeFormat chooses by content and name; an empty result means
// that no native reader takes the file.
TEST(NativeFormat, GuessesAsAseDoes) {
  TempDir dir;
  const std::string dump = dumpHeader + "ITEM: ATOMS id type x y z\n1 1 0 0 0\n2 1 1 1 1\n";
  const struct {
    const char* name;
    // Matters where the name does not settle the format: "noext" starts with the number 12 and is
    // taken as extxyz, while "noext2" starts with a word and is not. For names such as POSCAR or
    // run.dump any text will do.
    std::string content;
    const char* format;
  } cases[] = {
      {"a.xyz", "1\n\nC 0 0 0\n", "extxyz"},
      {"a.XYZ", "1\n\nC 0 0 0\n", "extxyz"},
      {"a.extxyz", "1\n\nC 0 0 0\n", "extxyz"},
      {"noext", "12\n", "extxyz"},
      {"noext2", "twelve\n", ""},
      {"run.lammpstrj", dump, "lammps-dump-text"},
      {"run.dump", "junk\n", "lammps-dump-text"},
      {"trajectory.txt", dump, "lammps-dump-text"},
      {"dump.xyz", dump, "lammps-dump-text"},  // the content signature comes before the extension
      {"system.data", "c\n", "lammps-data"},
      {"POSCAR", "x\n", "vasp"},
      {"CONTCAR_relaxed", "x\n", "vasp"},
      {"a.poscar", "x\n", "vasp"},
      {"XDATCAR", "x\n", "vasp-xdatcar"},
      {"POSCAR_CONFIG", "x\n", ""},  // DL_POLY's name pattern comes first
      {"OUTCAR", "x\n", ""},
      {"a.gro", "t\n", "gromacs"},
      {"a.cif", "data_x\n", ""},
      {"a.pdb", "ATOM\n", ""},
      {"a.dat", "1\n", ""},
      {"a.unknown", "1\n", ""},
      {".xyz", "1\n\nC 0 0 0\n", ""},
      {"gaussian.xyz", " Entering Gaussian System\n", ""},
      {"a.xyz.gz", "x", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // write() creates the file and gives its path. The files stay in the directory, and the checks
    // after the loop use a.xyz again.
    EXPECT_EQ(detail::nativeFormat(dir.write(c.name, c.content), ""), c.format);
  }
  // A directory gives the empty answer and not an error, unlike the missing files below.
  EXPECT_EQ(detail::nativeFormat(dir.path().string(), ""), "");
  // A format given by the caller wins over both the name and the content. One that has no native
  // reader, as on the next line, gives the empty answer.
  EXPECT_EQ(detail::nativeFormat(dir.file("a.xyz"), "vasp"), "vasp");
  EXPECT_EQ(detail::nativeFormat(dir.file("a.xyz"), "proteindatabank"), "");
  EXPECT_THROW(detail::nativeFormat(dir.file("missing"), ""), std::runtime_error);
  // The extension alone would name the format, yet guessing needs the file to exist. With the
  // format given, as on the next line, a missing file is no error here and is left for the opening
  // to report.
  EXPECT_THROW(detail::nativeFormat(dir.file("missing.xyz"), ""), std::runtime_error);
  EXPECT_EQ(detail::nativeFormat(dir.file("missing.xyz"), "extxyz"), "extxyz");
  // Never read from something that is not a regular file: a FIFO without writer would block.
  const std::string fifo = dir.file("fifo");
  // ASSERT rather than EXPECT, since without the FIFO the check after it would be about a missing
  // file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(detail::nativeFormat(fifo, ""), "");
}

TEST(OpenNativeFrames, ReportsFilesItCannotOpen) {
  TempDir dir;
  EXPECT_THROW(detail::openNativeFrames(dir.file("missing.xyz"), "extxyz", {}), std::runtime_error);
  EXPECT_THROW(detail::openNativeFrames(dir.path().string(), "extxyz", {}), std::runtime_error);
  // "cif" has no native reader, so opening is refused even though the file exists. The file
  // written here is the one opened on the next line.
  EXPECT_THROW(detail::openNativeFrames(dir.write("a.xyz", "1\n\nC 0 0 0\n"), "cif", {}), std::runtime_error);
  auto frames = detail::openNativeFrames(dir.file("a.xyz"), "extxyz", {});
  Structure frame;
  EXPECT_DOUBLE_EQ(frames->fractionRead(), 0.0);
  ASSERT_TRUE(frames->next(frame));
  // The only frame is also the end of the file, so the fraction reaches 1 without a further call
  // that returns false.
  EXPECT_DOUBLE_EQ(frames->fractionRead(), 1.0);
}

// Lines longer than the read buffer, and a file much larger than it, come out whole.
TEST(OpenNativeFrames, LinesAcrossBufferRefills) {
  TempDir dir;
  // The padding is 3 << 20 = 3145728 characters on a single line. The Lattice stands before it, so
  // the cell check below shows that the start of the long line was kept.
  std::string comment = "Lattice=\"10 0 0 0 10 0 0 0 10\" pad=" + std::string(3 << 20, 'x');
  std::string text;
  const int atoms = 60000;
  for (int frame = 0; frame < 3; ++frame) {
    text += std::to_string(atoms) + "\n" + comment + "\n";
    for (int i = 0; i < atoms; ++i)
      text += "C " + std::to_string(i) + ".25 " + std::to_string(frame) + " -1e-3\n";
  }
  auto frames = detail::openNativeFrames(dir.write("big.xyz", text), "extxyz", {});
  Structure frame;
  for (int f = 0; f < 3; ++f) {
    ASSERT_TRUE(frames->next(frame));
    ASSERT_EQ(frame.atoms.size(), static_cast<std::size_t>(atoms));
    // The last atom has x = 59999.25 and the frame's number as y. A line lost or cut at a refill
    // would shift or change it, and the y would reveal a mix-up between frames.
    EXPECT_EQ(frame.atoms[atoms - 1].position, (Vec3{atoms - 1 + 0.25, static_cast<double>(f), -1e-3}));
    EXPECT_EQ(frame.cell.a, (Vec3{10, 0, 0}));
  }
  EXPECT_FALSE(frames->next(frame));
}

// The check compares a declared count with what the rest of the file could hold; it does not count
// the atom lines. A count of 5 over one atom line therefore passes, and so does a file whose first
// line is no count.
TEST(CheckXyzAtomCounts, RefusesCountsTheFileCannotHold) {
  TempDir dir;
  EXPECT_NO_THROW(detail::checkXyzAtomCounts(dir.write("ok.xyz", "2\n\nC 0 0 0\nC 1 1 1\n1\n\nC 0 0 0")));
  EXPECT_NO_THROW(detail::checkXyzAtomCounts(dir.write("not-xyz.xyz", "hello\n999999999999\n")));
  EXPECT_NO_THROW(detail::checkXyzAtomCounts(dir.write("short.xyz", "5\n\nC 0 0 0\n")));  // ASE reports it
  try {
    detail::checkXyzAtomCounts(dir.write("huge.xyz", "1\n\nC 0 0 0\n999999999999\n\nC 0 0 0\n"));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), ("Line 4 of '" + dir.file("huge.xyz") +
                                "': the atom count 999999999999 is more than the rest of the file can hold.")
                                   .c_str());
  }
  EXPECT_THROW(detail::checkXyzAtomCounts(dir.file("missing.xyz")), std::runtime_error);
}

/// Reads all frames of text handed through a pipe, so that the reader cannot know its size; returns
/// the reader's error or "".
std::string errorThroughAPipe(const std::string& text, const std::string& format) {
  int ends[2];
  // The text returned matches none of the expected messages, so a test that could not make its
  // pipe fails instead of passing unseen.
  if (::pipe(ends) != 0) return "(no pipe)";
  // Writing happens in a thread of its own because a pipe holds a limited amount: a write that
  // fills it blocks until somebody reads. Closing the write end afterwards gives the reader its
  // end of file; without that it would wait for ever.
  std::thread writer([&] {
    for (std::size_t done = 0; done < text.size();) {
      // write() may take only part of the bytes, so the loop goes on from the offset reached so
      // far.
      const ssize_t n = ::write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
  });
  std::string error;
  try {
    // On Linux this path opens the read end of the pipe as if it were a file, so the same opening
    // code runs as for a path given by a user.
    auto frames = detail::openNativeFrames("/proc/self/fd/" + std::to_string(ends[0]), format, {});
    Structure frame;
    while (frames->next(frame)) {
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The read end is closed after the join. While it is open, a reader that gave up early does not
  // make the writer's write() raise SIGPIPE. A text left unread must then fit in the pipe, or the
  // join would not return; the texts below are short.
  writer.join();
  ::close(ends[0]);
  return error;
}

// Through a pipe nothing bounds a declared atom count: the readers hold atoms as their lines come
// and report the missing lines, never allocating for the count.
TEST(NativeReaders, AbsurdCountsThroughAPipeCostOnlyWhatIsRead) {
  const std::string poscarHead = "c\n1.0\n4 0 0\n0 4 0\n0 0 4\nC O\n";
  const struct {
    const char* format;
    std::string text;
    // A row that starts with "(line " is an error found before the end of the text. Its two counts
    // are 2^62 each, and their sum, 2^63, is one more than a signed 64-bit integer can hold.
    std::string error;  // after "'PATH' ends after line "
  } cases[] = {
      {"vasp", poscarHead + "1000000000000 1\nDirect\n0 0 0\n0.5 0.5 0.5\n",
       "10: expected 1000000000001 atom positions."},
      {"vasp", poscarHead + "4611686018427387904 4611686018427387904\nDirect\n0 0 0\n",
       "(line 7) the atom counts add up to more than any file can hold."},
      {"vasp-xdatcar", "c\n1.0\n4 0 0\n0 4 0\n0 0 4\nC\n1000000000000\nDirect configuration=     1\n0 0 0\n",
       "9: expected 1000000000000 atom positions in this frame, found 1."},
      {"gromacs", "t\n10000000\n    1GRA      C    1   0.000   0.000   0.000\n",
       "3: expected 10000000 atom lines and the box line, found 1 atom lines."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string error = errorThroughAPipe(c.text, c.format);
    if (c.error.rfind("(line ", 0) == 0) {
      // Looks for the text after ") ", here "the atom counts add up to ...". The number in
      // brackets is a label for the table and takes no part in the comparison.
      EXPECT_NE(error.find(c.error.substr(c.error.find(')') + 2)), std::string::npos) << error;
    } else {
      EXPECT_NE(error.find("' ends after line " + c.error), std::string::npos) << error;
    }
  }
}

// Through a pipe no size bounds a frame's declared count: one whose atoms could not be held and
// analysed in the memory of the process is refused with the count before any atom is read.
TEST(NativeReaders, RefuseACountBeyondTheMemoryOfTheProcess) {
  // Kept as text so that the same digits go into the input and into the message expected.
  const std::string count = "1000000000000";
  const struct {
    const char* format;
    std::string text;
    std::uint64_t line;
  } cases[] = {
      {"extxyz", count + "\n\nC 0 0 0\n", 1},
      {"xyz", count + "\n\nC 0 0 0\n", 1},
      {"gromacs", "title\n" + count + "\n", 2},
      {"lammps-dump-text", "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n" + count +
                               "\nITEM: BOX BOUNDS pp pp pp\n0 1\n0 1\n0 1\nITEM: ATOMS id type x y z\n1 1 0 0 0\n",
       9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Sets just a path and a head, the text the LineReader then reads from, so neither a real file
    // nor a size stands behind it.
    detail::OpenedFile piped;
    piped.path = "piped";
    piped.head = c.text;
    std::string message;
    try {
      Structure frame;
      // Opening and the first read are in one expression, so the refusal is caught whichever of
      // the two raises it.
      detail::nativeFrames(std::make_unique<detail::LineReader>(std::move(piped)), c.format, {})->next(frame);
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    // rfind with position 0 tests for a prefix. The prefix stops at "would take " and leaves the
    // amount of memory that follows unchecked. If nothing was thrown, the message is empty and the
    // check fails.
    EXPECT_EQ(message.rfind("Line " + std::to_string(c.line) + " of 'piped': the frame declares " + count +
                                " atoms, which would take ",
                            0),
              0u)
        << message;
  }
}

}  // namespace
}  // namespace tarvelo::test
