#include "tarvelo/pdbx/pdbx_reader.hpp"

#include "error_of.hpp"
#include "pdbx_test_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

using tarvelo::test::TempDir;
using test::dataFile;

// Radians in one degree; dividing an angle in radians by it gives degrees.
constexpr double kDegree = 0.017453292519943295;

// The name given here stands in for a path in error messages, so the tests below expect
// 'snippet.cif' in them.
Structure readText(const std::string& text) {
  std::istringstream input(text);
  return readPdbxStream(input, "snippet.cif");
}

std::string noAtomsMessage(const std::string& path) {
  return "No atom sites found in '" + path +
         "'. The file has no usable _atom_site loop \xE2\x80\x94 it may be a header-only PDBx "
         "entry, or a small-molecule CIF.";
}

// Keeps the order of the atoms, so comparing the result checks both which rows were kept and their
// order.
std::vector<double> xs(const Structure& structure) {
  std::vector<double> result;
  for (const Atom& atom : structure.atoms) result.push_back(atom.position.x);
  return result;
}

void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Gives degrees from 0 to 180. Neither vector may be zero, because the product of their lengths is
// the divisor.
double angleBetween(const Vec3& u, const Vec3& v) {
  return std::acos(dot(u, v) / (norm(u) * norm(v))) / kDegree;
}

// Columns of the snippets below; the x coordinate tells the rows apart.
const std::string kLoop =
    "loop_\n"
    "_atom_site.type_symbol\n"
    "_atom_site.label_alt_id\n"
    "_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n"
    "_atom_site.pdbx_PDB_model_num\n";

TEST(PdbxReader, ReadsAProteinEntryInFileOrder) {
  const Structure s = readPdbxFile(dataFile("protein.cif"));
  // gemmi 0.5.7 reads the same 20 atoms (in chain order rather than file order).
  ASSERT_EQ(s.atoms.size(), 20u);
  // Labels run parallel to atoms: the same index in both lists means the same atom, which the
  // checks below depend on.
  ASSERT_EQ(s.atomLabels.size(), 20u);
  EXPECT_EQ(s.atoms[0].atomicNumber, 7);
  expectNear(s.atoms[0].position, {17.047, 14.099, 3.625});
  EXPECT_EQ(s.atomLabels[0], (ResidueInfo{"A", "THR", 1, "N"}));
  EXPECT_EQ(s.atoms[12].atomicNumber, 16);
  EXPECT_EQ(s.atomLabels[12], (ResidueInfo{"A", "CYS", 2, "SG"}));
  // The author chain wins over the label chain; double-quoted names lose their quotes.
  EXPECT_EQ(s.atomLabels[15], (ResidueInfo{"C", "DG", 1, "O5'"}));
  expectNear(s.atoms[15].position, {4.501, 8.318, 12.611});
  EXPECT_EQ(s.atoms[17].atomicNumber, 30);
  EXPECT_EQ(s.atomLabels[17], (ResidueInfo{"A", "ZN", 101, "ZN"}));
  EXPECT_EQ(s.atomLabels[19], (ResidueInfo{"A", "HOH", 202, "O"}));
  expectNear(s.atoms[19].position, {13.111, 8.204, 9.917});

  EXPECT_EQ(s.cell.pbc, (std::array<bool, 3>{true, true, true}));
  EXPECT_NEAR(norm(s.cell.a), 40.96, 1e-9);
  EXPECT_NEAR(norm(s.cell.b), 18.65, 1e-9);
  EXPECT_NEAR(norm(s.cell.c), 22.52, 1e-9);
  EXPECT_NEAR(angleBetween(s.cell.b, s.cell.c), 90.0, 1e-9);
  EXPECT_NEAR(angleBetween(s.cell.a, s.cell.c), 90.77, 1e-9);
  EXPECT_NEAR(angleBetween(s.cell.a, s.cell.b), 90.0, 1e-9);
  expectNear(s.cell.a, {40.96, 0.0, 0.0});
  // Exact zeros, with no tolerance: a lies on the x axis and b in the xy plane, so rounding in the
  // angle terms must not leak into these components.
  EXPECT_EQ(s.cell.a.y, 0.0);
  EXPECT_EQ(s.cell.b.z, 0.0);
  EXPECT_TRUE(s.scalarArrays.empty());
  EXPECT_TRUE(s.vectorArrays.empty());
  EXPECT_TRUE(s.bondOrders.empty());
}

TEST(PdbxReader, ReadsModelOneOfAnNmrEntryWithoutItsDummyCell) {
  const Structure s = readPdbxFile(dataFile("nmr.cif"));
  // gemmi 0.5.7: 3 models, 6 atoms in the first.
  ASSERT_EQ(s.atoms.size(), 6u);
  expectNear(s.atoms[0].position, {-8.901, 4.127, -0.555});
  expectNear(s.atoms[5].position, {-9.047, 3.461, -2.551});
  EXPECT_EQ(s.atoms[4].atomicNumber, 1);
  EXPECT_EQ(s.cell, Cell{});
}

TEST(PdbxReader, CountsTheModelsItLeavesOut) {
  std::ifstream nmr(dataFile("nmr.cif"));
  const PdbxFile read = readPdbxStreamCounting(nmr, "nmr.cif");
  EXPECT_EQ(read.structure.atoms.size(), 6u);
  EXPECT_EQ(read.modelsLeftOut, 2u);
  EXPECT_EQ(pdbxReadNote(read, "nmr.cif"), "only the first model of 'nmr.cif' is read, and its 2 other models are left out");
  PdbxFile both = read;
  both.unknownElementRows = 1;
  both.modelsLeftOut = 1;
  EXPECT_EQ(pdbxReadNote(both, "a.cif"),
            "1 atom row of 'a.cif' name no element in _atom_site.type_symbol and is read as element 0 (X); only the "
            "first model of 'a.cif' is read, and its 1 other model is left out");
  std::ifstream protein(dataFile("protein.cif"));
  EXPECT_EQ(pdbxReadNote(readPdbxStreamCounting(protein, "protein.cif"), "protein.cif"), "");
}

TEST(PdbxReader, KeepsAlternateLocationAAndUnmarkedAtoms) {
  const Structure s = readPdbxFile(dataFile("altloc.cif"));
  // gemmi 0.5.7, atoms with altloc '\0' or 'A': 8.
  EXPECT_EQ(xs(s), (std::vector<double>{10.234, 11.502, 12.611, 12.445, 11.951, 13.211, 8.114, 14.907}));
  EXPECT_EQ(s.atomLabels[4], (ResidueInfo{"A", "SER", 12, "CB"}));
  EXPECT_EQ(s.atomLabels[7], (ResidueInfo{"A", "HOH", 302, "O"}));
}

TEST(PdbxReader, ReadsCrLfFilesAsLfFiles) {
  const std::string crlf = tarvelo::test::readFile(dataFile("crlf.cif"));
  // If the fixture had lost its carriage returns, the comparison below would still pass but no
  // longer test them.
  ASSERT_NE(crlf.find("\r\n"), std::string::npos) << "the fixture must keep its CR-LF line ends";
  const Structure withCrLf = readPdbxFile(dataFile("crlf.cif"));
  const Structure withLf = readPdbxFile(dataFile("altloc.cif"));
  EXPECT_EQ(withCrLf.atoms, withLf.atoms);
  EXPECT_EQ(withCrLf.atomLabels, withLf.atomLabels);
  EXPECT_EQ(withCrLf.cell, withLf.cell);
}

TEST(PdbxReader, RejectsASmallMoleculeCif) {
  const std::string path = dataFile("small_molecule.cif");
  EXPECT_EQ(errorOf([&] { readPdbxFile(path); }), noAtomsMessage(path));
}

// Reads each fixture with gemmi (Debian's python3-gemmi) and compares model 1, alternate
// locations "." and "A", as an independent reading.
TEST(PdbxReader, AgreesWithGemmi) {
  if (!test::gemmiAvailable()) GTEST_SKIP() << "python3-gemmi is not installed";
  const std::string script =
      "import sys, gemmi\n"
      "for ch in gemmi.read_structure(sys.argv[1])[0]:\n"
      "  for r in ch:\n"
      "    for a in r:\n"
      "      if a.altloc in (\"\\0\", \"A\"): print(a.element.atomic_number, a.pos.x, a.pos.y, a.pos.z)";
  for (const char* name : {"protein.cif", "nmr.cif", "altloc.cif", "crlf.cif"}) {
    const std::string path = dataFile(name);
    std::istringstream output(test::runPython(script, path));
    std::vector<std::tuple<int, double, double, double>> expected;
    // Here z takes the atomic number, so the third coordinate goes into w.
    int z = 0;
    double x = 0, y = 0, w = 0;
    while (output >> z >> x >> y >> w) expected.emplace_back(z, x, y, w);
    // A script that fails prints no atom lines, which leaves the list empty; stopping here shows
    // its output instead of a confusing size mismatch.
    ASSERT_FALSE(expected.empty()) << name << ": " << output.str();

    const Structure s = readPdbxFile(path);
    std::vector<std::tuple<int, double, double, double>> actual;
    for (const Atom& atom : s.atoms)
      actual.emplace_back(atom.atomicNumber, atom.position.x, atom.position.y, atom.position.z);
    // gemmi lists atoms by chain and the reader in file order, so both lists are sorted by element
    // and then by coordinates before they are compared pairwise.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(std::get<0>(actual[i]), std::get<0>(expected[i])) << name << " atom " << i;
      EXPECT_NEAR(std::get<1>(actual[i]), std::get<1>(expected[i]), 1e-6) << name;
      EXPECT_NEAR(std::get<2>(actual[i]), std::get<2>(expected[i]), 1e-6) << name;
      EXPECT_NEAR(std::get<3>(actual[i]), std::get<3>(expected[i]), 1e-6) << name;
    }
  }
}

TEST(PdbxReader, SelectsRows) {
  const struct {
    const char* what;
    std::string text;
    std::vector<double> expectedX;
  } cases[] = {
      {"a typical loop ended by a comment line",
       kLoop + "C . 1 0 0 1\nO . 2 0 0 1\n#\nloop_\n_other.x\nN . 3 0 0 1\n",
       {1, 2}},
      {"comment and blank lines before the first row keep the loop", kLoop + "#\n\n   \nC . 1 0 0 1\n", {1}},
      {"a blank line after a row ends the loop", kLoop + "C . 1 0 0 1\n\nC . 2 0 0 1\n", {1}},
      {"a comment after a row", kLoop + "C . 1 0 0 1 # note\nC . 2 0 0 1 #\nC '#A' 3 0 0 1\n", {1, 2}},
      {"a row over several lines, and two rows on one",
       kLoop + "C . 1\n# note\n\n0 0 1 C . 2 0 0 1\nC . 3 0 0\n1\n",
       {1, 2, 3}},
      {"model 1 only", kLoop + "C . 1 0 0 1\nC . 2 0 0 2\nC . 3 0 0 +1\nC . 4 0 0 10\n", {1, 3}},
      {"a null or unreadable model number counts as model 1",
       kLoop + "C . 1 0 0 .\nC . 2 0 0 ?\nC . 3 0 0 abc\nC . 4 0 0 2x\n",
       {1, 2, 3}},
      {"no model column: every row", "loop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\nC 1\nC 2\n", {1, 2}},
      {"alternate locations",
       kLoop + "C A 1 0 0 1\nC B 2 0 0 1\nC ? 3 0 0 1\nC a 4 0 0 1\nC AA 5 0 0 1\n",
       {1, 3}},
      {"element symbols in any case; unknown symbols are kept",
       kLoop + "FE . 1 0 0 1\nfe . 2 0 0 1\nX . 3 0 0 1\nQq . 4 0 0 1\n? . 5 0 0 1\n",
       {1, 2, 3, 4, 5}},
      {"the loop ends at a line beginning with _", kLoop + "C . 1 0 0 1\n_x.y 1\nC . 2 0 0 1\n", {1}},
      {"the loop ends at a loop_ line", kLoop + "C . 1 0 0 1\nloop_\nC . 2 0 0 1\n", {1}},
      {"the loop ends at a data_ line", kLoop + "C . 1 0 0 1\ndata_2\nC . 2 0 0 1\n", {1}},
      {"loop_ and data_ lines alone neither open nor close the loop",
       "loop_\ndata_x\n" + kLoop + "C . 1 0 0 1\n",
       {1}},
      {"no loop_ line is needed", "_atom_site.type_symbol\n_atom_site.Cartn_x\nC 1\n", {1}},
      {"a column named twice keeps its newest position; rows need a token per column line",
       "_atom_site.Cartn_x\n_atom_site.type_symbol\n_atom_site.Cartn_x\n1 C 2\n3 C\n4\n",
       {2, 4}},
      {"a column line with a trailing value names no known column",
       "_atom_site.type_symbol C\n_atom_site.type_symbol\n_atom_site.Cartn_x\nq C 1\n",
       {1}},
      {"quoted tokens", kLoop + "'C' \"A\" '1' 0 0 \"1\"\n", {1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xs(readText(c.text)), c.expectedX) << c.what;
  }
}

// Every row of model 1 is an atom: a symbol that names no element is element 0, counted so that
// the reader can say so; deuterium is hydrogen.
TEST(PdbxReader, KeepsRowsOfUnknownElementsAndCountsThem) {
  const struct {
    const char* symbols;
    std::vector<int> expected;
    std::size_t unknown;
  } cases[] = {
      {"C O H", {6, 8, 1}, 0},
      {"C ? . X Cx Qq", {6, 0, 0, 0, 0, 0}, 5},
      {"D d C", {1, 1, 6}, 0},
      {"'' C", {0, 6}, 1},
  };
  for (const auto& c : cases) {
    std::string text = kLoop;
    std::istringstream symbols(c.symbols);
    int x = 1;
    for (std::string symbol; symbols >> symbol; ++x) text += symbol + " . " + std::to_string(x) + " 0 0 1\n";
    std::istringstream input(text);
    const PdbxFile read = readPdbxStreamCounting(input, "snippet.cif");
    std::vector<int> elements;
    for (const Atom& atom : read.structure.atoms) elements.push_back(atom.atomicNumber);
    EXPECT_EQ(elements, c.expected) << c.symbols;
    EXPECT_EQ(read.unknownElementRows, c.unknown) << c.symbols;
  }
  EXPECT_EQ(unknownElementNote(0, "a.cif"), "");
  EXPECT_EQ(unknownElementNote(1, "a.cif"),
            "1 atom row of 'a.cif' name no element in _atom_site.type_symbol and is read as element 0 (X)");
  EXPECT_EQ(unknownElementNote(5, "a.cif"),
            "5 atom rows of 'a.cif' name no element in _atom_site.type_symbol and are read as element 0 (X)");
}

// What a text field holds is text: neither cell items nor columns nor rows. In the atom loop it is
// one value of a row.
TEST(PdbxReader, ReadsTextFieldsAsText) {
  const std::string cell = "_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n";
  const struct {
    const char* what;
    std::string text;
    std::vector<double> expectedX;
    double expectedA;  // length of the first cell vector, 0 = no cell
  } cases[] = {
      {"cell items in a text field before the loop",
       "data_x\n_struct.title\n;\n_cell.length_a 99\n_cell.length_b 99\n_cell.length_c 99\n;\n" + kLoop +
           "C . 1 0 0 1\n",
       {1},
       0},
      {"a text field between the cell and the loop",
       cell + ";_cell.length_a 99\n;\n" + kLoop + "C . 1 0 0 1\n",
       {1},
       10},
      {"a row in a text field is the text of one value (an unknown element)",
       kLoop + "C . 1 0 0 1\n;\nC . 9 0 0 1\n;\n. 2 0 0 1\n",
       {1, 2},
       0},
      {"a blank line in a text field does not end the loop",
       kLoop + "C . 1 0 0 1\nC\n;note\n\nmore\n; 2 0 0 1\nC . 3 0 0 1\n",
       {1, 3},
       0},
      {"a text field as the element", kLoop + "C . 1 0 0 1\n;C\n; . 2 0 0 1\n", {1, 2}, 0},
      {"a column name in a text field", ";\n_atom_site.extra\n;\n" + kLoop + "C . 1 0 0 1\n", {1}, 0},
      {"a semicolon after the first column opens no text field",
       kLoop + "C . 1 0 0 1\n ; . 2 0 0 1\nC . 3 0 0 1\n",
       {1, 2, 3},
       0},
  };
  for (const auto& c : cases) {
    const Structure s = readText(c.text);
    EXPECT_EQ(xs(s), c.expectedX) << c.what;
    EXPECT_NEAR(norm(s.cell.a), c.expectedA, 1e-9) << c.what;
  }
}

// A last row cut short is a truncated file; a complete one needs no final line feed.
TEST(PdbxReader, ReportsAFileThatEndsInsideARow) {
  const std::string truncated = "Could not read 'snippet.cif'. The file ends inside an atom row.";
  const struct {
    const char* what;
    std::string text;
    std::string expected;  // error message, or the x coordinates read
  } cases[] = {
      {"cut inside the last row", kLoop + "C . 1 0 0 1\nC . 2 0", truncated},
      {"cut inside the only row", kLoop + "C . 1 0", truncated},
      {"cut inside the last row of CR-LF lines", kLoop + "C . 1 0 0 1\r\nC . 2 0\r", truncated},
      {"a complete last row", kLoop + "C . 1 0 0 1\nC . 2 0 0 1", "1 2"},
      {"a short row followed by a line feed", kLoop + "C . 1 0 0 1\nC . 2 0\n", truncated},
      {"a short row followed by a comment", kLoop + "C . 1 0 0 1\nC . 2 0\n#\n", truncated},
      {"a text field to the end of the file", kLoop + "C . 1 0 0 1\n;\nC . 9 0 0 1\n", truncated},
      {"a short row followed by an item", kLoop + "C . 1 0 0 1\nC . 2 0\n_cell.length_a 5\n",
       "Could not read 'snippet.cif'. The atom loop ends inside an atom row at line 10."},
      {"a short row followed by a new loop", kLoop + "C . 1 0 0 1\nC . 2 0\nloop_\n",
       "Could not read 'snippet.cif'. The atom loop ends inside an atom row at line 10."},
      {"a comment after the rows", kLoop + "C . 1 0 0 1\n#", "1"},
      {"an item after the rows", kLoop + "C . 1 0 0 1\n_cell.length_a", "1"},
  };
  for (const auto& c : cases) {
    // Holds either the coordinates joined by spaces or the error message, so one comparison covers
    // both kinds of case. A coordinate is cut to an int to give 1 rather than 1.000000.
    std::string outcome;
    try {
      for (const double x : xs(readText(c.text))) {
        if (!outcome.empty()) outcome += ' ';
        outcome += std::to_string(static_cast<int>(x));
      }
    } catch (const std::runtime_error& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.expected) << c.what;
  }
  // The same error from a file must carry the real path. This row lacks just its model number: a
  // null there would count as model 1, but a value that is not there at all leaves the row
  // unfinished.
  TempDir scratch;
  const std::string path = scratch.write("cut.cif", kLoop + "C . 1 0 0 1\nC . 2 0 0");
  EXPECT_EQ(errorOf([&] { readPdbxFile(path); }),
            "Could not read '" + path + "'. The file ends inside an atom row.");
}

TEST(PdbxReader, ReadsNumbersAndRefusesCoordinatesThatAreNone) {
  const Structure s = readText(kLoop + "C . 5.5(3) +2 -1e-3 1\nC . nan inf 7 1\n");
  ASSERT_EQ(s.atoms.size(), 2u);
  EXPECT_EQ(s.atoms[0].position, (Vec3{5.5, 2.0, -1e-3}));
  EXPECT_TRUE(std::isnan(s.atoms[1].position.x));
  EXPECT_TRUE(std::isinf(s.atoms[1].position.y));
  // A token is quoted up to 80 characters: a hostile file's token may be as long as the file.
  const std::string longToken = std::string(80, 'q') + std::string(1000, 'w');
  const struct {
    std::string row;
    std::string problem;
  } refused[] = {
      {"C . ? 0 0 1", "'?' for Cartn_x"},
      {"C . 0 . 0 1", "'.' for Cartn_y"},
      {"C . 0 0 abc 1", "'abc' for Cartn_z"},
      {"C . 1e999 0 0 1", "'1e999' for Cartn_x"},
      {"C . " + longToken + " 0 0 1", "'" + std::string(80, 'q') + "...' for Cartn_x"},
      {"C . " + longToken.substr(0, 80) + " 0 0 1", "'" + std::string(80, 'q') + "' for Cartn_x"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(errorOf([&] { readText(kLoop + "C . 1 0 0 1\n" + c.row + "\n"); }),
              std::string("Could not read 'snippet.cif'. The atom site on line 9 has ") + c.problem +
                  ", which is not a number.")
        << c.row;
  // Rows that are dropped anyway are not looked at.
  EXPECT_EQ(xs(readText(kLoop + "C . 1 0 0 1\nC B ? 0 0 1\nC . ? 0 0 2\n")), std::vector<double>{1});
}

// Rows as CIF defines them, next to gemmi's reading of the same loop (Debian's python3-gemmi):
// a text field is one value, a row may span lines, a row cut short is an error; a null
// coordinate, which gemmi reads as "no number", is refused.
TEST(PdbxReader, ReadsRowsAsGemmiDoes) {
  if (!test::gemmiAvailable()) GTEST_SKIP() << "python3-gemmi is not installed";
  const std::string head =
      "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
      "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
      "_atom_site.pdbx_PDB_model_num\n";
  const std::string first = "ATOM 1 C C1 GRA A 1 0.0 0 0 1\n";
  const struct {
    const char* what;
    std::string rows;
    // gemmi's column shows tokens as they stand in the file, hence 0.0 and ?, while ours shows
    // parsed doubles, hence 0.
    std::string gemmi;  // the Cartn_x values gemmi finds, or "error"
    std::string ours;   // the x coordinates read, or the start of our error
  } cases[] = {
      {"a text field inside a row",
       first + "ATOM 2 C\n;C2\n;\nGRA A 1 1.4 0 0 1\nATOM 3 C C3 GRA A 1 2.8 0 0 1\n", "0.0 1.4 2.8",
       "0 1.4 2.8"},
      {"a row over two lines", first + "ATOM 2 C C2 GRA A 1\n1.4 0 0 1\n", "0.0 1.4", "0 1.4"},
      {"a comment after a row", first + "ATOM 2 C C2 GRA A 1 1.4 0 0 1 # note\n", "0.0 1.4", "0 1.4"},
      {"a file cut inside a row", first + "ATOM 2 C C2 GRA A 1 1.4 0\n", "error",
       "Could not read 'snippet.cif'. The file ends inside an atom row."},
      {"a null coordinate", first + "ATOM 2 C C2 GRA A 1 ? 0 0 1\n", "0.0 ?",
       "Could not read 'snippet.cif'. The atom site on line 15 has '?' for Cartn_x"},
      {"an inapplicable coordinate", first + "ATOM 2 C C2 GRA A 1 . 0 0 1\n", "0.0 .",
       "Could not read 'snippet.cif'. The atom site on line 15 has '.' for Cartn_x"},
  };
  const std::string script =
      "import sys, gemmi\n"
      "try:\n"
      "  print(\" \".join(gemmi.cif.read(sys.argv[1])[0].find_loop(\"_atom_site.Cartn_x\")))\n"
      "except Exception:\n"
      "  print(\"error\")";
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("rows.cif", head + c.rows);
    // Checking gemmi's answer as well keeps the table honest: if gemmi read a case differently,
    // the comparison would no longer say what the table claims. The line feed comes from Python's
    // print.
    EXPECT_EQ(test::runPython(script, path), c.gemmi + "\n");
    std::string ours;
    try {
      for (const double x : xs(readText(head + c.rows))) {
        // A stream writes 1.4 and 0 in short form, where std::to_string would give 1.400000 and
        // 0.000000.
        std::ostringstream number;
        number << x;
        ours += (ours.empty() ? "" : " ") + number.str();
      }
    } catch (const std::runtime_error& error) {
      ours = error.what();
    }
    // Only the beginning is compared, so an expected error may leave out its ending.
    EXPECT_EQ(ours.substr(0, c.ours.size()), c.ours) << ours;
  }
}

TEST(PdbxReader, FillsLabelsFromAuthorThenLabelColumns) {
  // This loop has no Cartn columns, and its rows are still read: a column that is absent is not
  // refused the way a null coordinate is.
  const std::string loop =
      "loop_\n_atom_site.type_symbol\n_atom_site.label_asym_id\n_atom_site.auth_asym_id\n"
      "_atom_site.label_comp_id\n_atom_site.auth_comp_id\n_atom_site.label_seq_id\n"
      "_atom_site.auth_seq_id\n_atom_site.label_atom_id\n_atom_site.auth_atom_id\n";
  // Each label field takes the author value unless that is null, then the label value, and stays
  // empty or 0 when both are null. In the fourth row the author number abc hides the readable 4
  // and, being no number, gives 0. The quoted empty name in that row counts as null too.
  const Structure s = readText(loop +
                               "C A B ALA GLY 1 2 CA CB\n"
                               "C B ? ALA . 3 ? CA ?\n"
                               "C ? ? ? ? . ? . .\n"
                               "C . x . . 4 abc . ''\n"
                               "C A . 'A B' . -7 . \"O5'\" .\n");
  ASSERT_EQ(s.atomLabels.size(), 5u);
  EXPECT_EQ(s.atomLabels[0], (ResidueInfo{"B", "GLY", 2, "CB"}));
  EXPECT_EQ(s.atomLabels[1], (ResidueInfo{"B", "ALA", 3, "CA"}));
  EXPECT_EQ(s.atomLabels[2], (ResidueInfo{"", "", 0, ""}));
  EXPECT_EQ(s.atomLabels[3], (ResidueInfo{"x", "", 0, ""}));  // "abc" is not null, so it wins
  EXPECT_EQ(s.atomLabels[4], (ResidueInfo{"A", "A B", -7, "O5'"}));

  const Structure bare = readText("_atom_site.type_symbol\n_atom_site.Cartn_x\nC 1\n");
  // With no label columns at all the atom still gets a default entry, which keeps the two lists
  // the same length.
  EXPECT_EQ(bare.atomLabels, (std::vector<ResidueInfo>{ResidueInfo{}}));
}

TEST(PdbxReader, ReadsTheCell) {
  const std::string atoms = kLoop + "C . 1 0 0 1\n";
  // Puts the cell items before the atom loop, so they are read before any row; the atoms are
  // needed because a text without them is an error.
  const auto cellOf = [&](const std::string& header) { return readText(header + atoms).cell; };

  const Cell cubic = cellOf(
      "_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n_cell.angle_alpha 90\n"
      "_cell.angle_beta 90\n_cell.angle_gamma 90\n");
  expectNear(cubic.a, {10, 0, 0}, 1e-12);
  expectNear(cubic.b, {0, 10, 0}, 1e-12);
  expectNear(cubic.c, {0, 0, 10}, 1e-12);
  EXPECT_EQ(cubic.pbc, (std::array<bool, 3>{true, true, true}));

  // Angles that are not given count as 90 degrees.
  const Cell defaults = cellOf("_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n");
  expectNear(defaults.c, {0, 0, 10}, 1e-12);

  // A null angle is treated like a missing one, so beta becomes 90. The lengths and angles are
  // measured back from the vectors, which tests the conversion without fixing each component.
  const Cell triclinic = cellOf(
      "_cell.length_a 5.4310(2)\n_cell.length_b 6\n_cell.length_c 7\n_cell.angle_alpha 80\n"
      "_cell.angle_beta ?\n_cell.angle_gamma 120\n");
  EXPECT_NEAR(norm(triclinic.a), 5.431, 1e-12);
  EXPECT_NEAR(norm(triclinic.b), 6.0, 1e-12);
  EXPECT_NEAR(norm(triclinic.c), 7.0, 1e-12);
  EXPECT_NEAR(angleBetween(triclinic.b, triclinic.c), 80.0, 1e-9);
  EXPECT_NEAR(angleBetween(triclinic.a, triclinic.c), 90.0, 1e-9);
  EXPECT_NEAR(angleBetween(triclinic.a, triclinic.b), 120.0, 1e-9);

  // The later line wins; longer item names and values on the next line are not read.
  const Cell overridden = cellOf(
      "_cell.length_a 3\n_cell.length_a 12\n_cell.length_a_esd ?\n_cell.length_b 12\n"
      "_cell.length_c 12\n_cell.angle_gamma_esd 0.1\n");
  expectNear(overridden.a, {12, 0, 0}, 1e-12);
  expectNear(overridden.b, {0, 12, 0}, 1e-12);

  // A cell needs three lengths, each greater than 1.5. The limit itself is already too short, and
  // nan fails because it compares as greater than nothing. One bad length discards the whole cell,
  // not just its own axis.
  const struct {
    const char* what;
    std::string header;
  } noCell[] = {
      {"no cell items", ""},
      {"lengths of 1 as in NMR entries", "_cell.length_a 1.0\n_cell.length_b 1.0\n_cell.length_c 1.0\n"},
      {"a length of exactly 1.5", "_cell.length_a 10\n_cell.length_b 1.5\n_cell.length_c 10\n"},
      {"a missing length", "_cell.length_a 10\n_cell.length_b 10\n"},
      {"a value on the next line", "_cell.length_a 10\n_cell.length_b 10\n_cell.length_c\n10\n"},
      {"a null length", "_cell.length_a 10\n_cell.length_b 10\n_cell.length_c ?\n"},
      {"a nan length", "_cell.length_a 10\n_cell.length_b 10\n_cell.length_c nan\n"},
  };
  for (const auto& c : noCell) EXPECT_EQ(cellOf(c.header), Cell{}) << c.what;

  // A cell line right after the last row ends the loop and is not a cell item.
  const Structure afterRows =
      readText("_cell.length_a 10\n_cell.length_b 10\n" + atoms + "_cell.length_c 10\n");
  EXPECT_EQ(afterRows.cell, Cell{});
}

TEST(PdbxReader, FailsWithoutUsableAtoms) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"an empty file", ""},
      {"a header-only entry", "data_1ABC\n#\n_entry.id 1ABC\n#\n_cell.length_a 10\n"},
      {"atom sites as single items",
       "_atom_site.group_PDB ATOM\n_atom_site.type_symbol C\n_atom_site.Cartn_x 1.0\n"},
      {"no type_symbol column", "loop_\n_atom_site.Cartn_x\n_atom_site.label_atom_id\n1 C\n"},
      {"every row dropped", kLoop + "C B 1 0 0 1\nX B 2 0 0 1\nC . 3 0 0 2\n"},
      {"binary data", std::string("\0\xff\x01'\"\n_atom_site.\n\0\0\n\x80\xfe", 20)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { readText(c.text); }), noAtomsMessage("snippet.cif")) << c.what;
  }
}

TEST(PdbxReader, SurvivesHostileLines) {
  // One enormous line, an enormous row, and unterminated quotes.
  const std::string huge(4 << 20, 'x');
  EXPECT_EQ(errorOf([&] { readText(huge); }), noAtomsMessage("snippet.cif"));
  const Structure longRow = readText(kLoop + "C . 1 0 0 1\nC . 2 0 0 " + huge + "\n");
  // An unreadable model number counts as model 1.
  EXPECT_EQ(xs(longRow), (std::vector<double>{1, 2}));
  // The middle row consists of C, the unterminated value and then . . 3 0 from the next line. Its
  // x and y are null, yet no error is raised, because its alternate location drops the row before
  // the coordinates are looked at.
  const Structure quotes = readText(kLoop + "C . 1 0 0 '1\nC '. 2 0 0 1\n. . 3 0 C . 4 0 0 \"1 ' \n");
  // The second line is two values, the first one from an unterminated quote; the last row ends in
  // the model "1 '", read as 1.
  EXPECT_EQ(xs(quotes), (std::vector<double>{1, 4}));

  // A fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    std::string text = kLoop;
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(byte(random)));
    // The outcome of a round is not checked, since random bytes may form a valid row or a broken
    // one. A std::runtime_error is an accepted answer; any other exception fails the test.
    try {
      readText(text);
    } catch (const std::runtime_error&) {
    }
  }
}

// Rows of many lengths cross the reader's buffer boundaries; a second model makes the
// row estimate from the file size too large.
TEST(PdbxReader, ReadsLargeFilesAcrossBufferBoundaries) {
  std::string text = "data_big\n" + kLoop;
  std::vector<double> expected;
  for (int model = 1; model <= 2; ++model) {
    for (int i = 0; i < 30000; ++i) {
      // The values are multiples of one half, which survive the six decimals of std::to_string
      // unchanged, so the lists can be compared exactly.
      const double x = i * 0.5 + model;
      // Between 0 and 96 spaces of padding shift where each row starts, so buffer ends fall at
      // different places within rows. Every third row ends in CR-LF, which lets a boundary fall
      // between the two characters as well.
      text += "C . " + std::to_string(x) + std::string(static_cast<std::size_t>(i % 97), ' ') + " 0 0 " +
              std::to_string(model) + (i % 3 == 0 ? "\r\n" : "\n");
      if (model == 1) expected.push_back(x);
    }
  }
  // The comment line ends the loop, so the first cell line is read as an item and not used up as
  // the line that ends the loop. The last value has to be read without a line end, or the cell
  // would lack a length.
  text += "#\n_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10";  // no final line end

  TempDir scratch;
  const Structure fromFile = readPdbxFile(scratch.write("big.cif", text));
  EXPECT_EQ(xs(fromFile), expected);
  EXPECT_EQ(fromFile.atomLabels.size(), expected.size());
  expectNear(fromFile.cell.c, {0, 0, 10}, 1e-12);
  EXPECT_EQ(xs(readText(text)), expected);
}

TEST(PdbxReader, ReportsFilesThatCannotBeRead) {
  TempDir scratch;
  const std::string missing = scratch.file("missing.cif");
  EXPECT_EQ(errorOf([&] { readPdbxFile(missing); }), "Could not open '" + missing + "'.");
  // On Linux a directory can be opened for reading and fails only when it is read, yet it must
  // give the same message as a missing file.
  EXPECT_EQ(errorOf([&] { readPdbxFile(scratch.path().string()); }),
            "Could not open '" + scratch.path().string() + "'.");
  EXPECT_EQ(errorOf([&] { readPdbxFile(""); }), "Could not open ''.");

  const std::string locked = scratch.write("locked.cif", kLoop + "C . 1 0 0 1\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // The skip stands after the other checks so that they still run for root.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  EXPECT_EQ(errorOf([&] { readPdbxFile(locked); }), "Could not open '" + locked + "'.");
}

// Files that open but cannot seek have no size to plan with; they are read all the same.
TEST(PdbxReader, ReadsFilesThatCannotSeek) {
  // This path exists on Linux only. Its text has no atom loop, so the expected error is about
  // atoms and shows that the file was opened and read to its end.
  if (std::filesystem::exists("/proc/self/status")) {
    EXPECT_EQ(errorOf([&] { readPdbxFile("/proc/self/status"); }), noAtomsMessage("/proc/self/status"));
  }

  TempDir scratch;
  const std::string fifo = scratch.file("pipe.cif");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing blocks until someone opens it for reading, so the writer needs its
  // own thread while this one reads.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << kLoop + "C . 1 0 0 1\nO . 2 0 0 1\n"; });
  std::string outcome;
  // The error is caught here so that join is reached: destroying a thread that has not been joined
  // ends the program.
  try {
    outcome = std::to_string(readPdbxFile(fifo).atoms.size()) + " atoms";
  } catch (const std::runtime_error& error) {
    outcome = error.what();
  }
  writer.join();
  EXPECT_EQ(outcome, "2 atoms");
}

// The room reserved from the file size is given back when most rows were not kept.
TEST(PdbxReader, KeepsNoSpareRoomForRowsThatWereNotKept) {
  std::string text = kLoop;
  // Ten models of 5000 rows each, of which only the first is kept, so an estimate from the file
  // size is about ten times too large.
  for (int model = 1; model <= 10; ++model)
    for (int i = 0; i < 5000; ++i)
      text += "C . " + std::to_string(i) + " 0 0 " + std::to_string(model) + "\n";
  TempDir scratch;
  const Structure s = readPdbxFile(scratch.write("models.cif", text));
  ASSERT_EQ(s.atoms.size(), 5000u);
  // The limit allows a sixteenth and 64 entries on top: 5000 + 312 + 64 = 5376. Room for all 50000
  // rows would be far beyond it.
  EXPECT_LE(s.atoms.capacity(), 5000u + 5000u / 16 + 64);
  EXPECT_LE(s.atomLabels.capacity(), 5000u + 5000u / 16 + 64);
}

TEST(PdbxReader, ReadsFromAFileAsFromAStream) {
  TempDir scratch;
  const std::string text = tarvelo::test::readFile(dataFile("protein.cif"));
  const std::string path = scratch.write("copy.cif", text);
  const Structure fromFile = readPdbxFile(path);
  const Structure fromStream = readText(text);
  EXPECT_EQ(fromFile.atoms, fromStream.atoms);
  EXPECT_EQ(fromFile.atomLabels, fromStream.atomLabels);
  EXPECT_EQ(fromFile.cell, fromStream.cell);
  // An empty file can be opened, so it is reported as having no atoms and not as unreadable.
  EXPECT_EQ(errorOf([&] { readPdbxFile(scratch.write("empty.cif", "")); }),
            noAtomsMessage(scratch.file("empty.cif")));
}

}  // namespace
}  // namespace tarvelo::test
