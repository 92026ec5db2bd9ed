/*
 * Structures are built in memory, written to a scratch file with writePdbxFile, and judged by the
 * bytes on disk or by what comes back from a reader. The exact-text tests compare the whole file
 * with kHeader, an optional cell block, kLoopHeader, the expected rows and a closing "#", so a
 * change of spacing or column order in the writer shows up there. The round-trip tests go through
 * readPdbxFile, and two more go through gemmi, so that an error shared by this writer and reader
 * cannot hide. Labels are attached after the atoms, one entry per atom in atom order, and an empty
 * entry asks for the defaults. The last tests cover refused labels, failing paths and overwriting.
 */
#include "tarvelo/pdbx/pdbx_writer.hpp"

#include "error_of.hpp"
#include "pdbx_test_files.hpp"
#include "tarvelo/pdbx/cif_tokens.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

using tarvelo::test::TempDir;

// Pi / 180: multiplying by it turns degrees into radians, dividing turns radians into degrees.
constexpr double kDegree = 0.017453292519943295;

const std::string kHeader = "data_tarvelo\n#\n_entry.id   tarvelo\n#\n";
// The 18 column names fix the order of the values in each expected row. Label columns come before
// the coordinates and the auth columns after them, which is why a name, residue and chain appear
// twice in a row.
const std::string kLoopHeader =
    "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
    "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_comp_id\n"
    "_atom_site.auth_asym_id\n_atom_site.auth_atom_id\n_atom_site.pdbx_PDB_model_num\n";

// The text is returned by value and read while scratch is still in scope, so callers never depend
// on the temporary file.
std::string written(const Structure& structure) {
  TempDir scratch;
  const std::string path = scratch.file("out.cif");
  writePdbxFile(structure, path);
  return tarvelo::test::readFile(path);
}

// Unlike written(), this gives the reader's view, in which defaults filled in by the writer appear
// as real labels.
Structure roundTrip(const Structure& structure) {
  TempDir scratch;
  const std::string path = scratch.file("out.cif");
  writePdbxFile(structure, path);
  return readPdbxFile(path);
}

// The atoms carry no labels yet; a test that needs them calls setAtomLabels on the result.
Structure withAtoms(const std::vector<Atom>& atoms) {
  Structure s;
  for (const Atom& atom : atoms) s.addAtom(atom);
  return s;
}

// The angle comes back in degrees. Both vectors need a length above zero, since the cosine is
// divided by the product of their norms.
double angleBetween(const Vec3& u, const Vec3& v) {
  return std::acos(dot(u, v) / (norm(u) * norm(v))) / kDegree;
}

TEST(PdbxWriter, WritesAnUnlabelledAtomWithoutCell) {
  // With no labels at all, the element symbol stands in for the atom and residue names, the chain
  // is A, the residue number is the atom's 1-based serial, and the row is a HETATM.
  EXPECT_EQ(written(withAtoms({{6, {1.5, -0.25, 0.0}}})),
            kHeader + kLoopHeader + "HETATM 1 C C . C A 1 1.500 -0.250 0.000 1.00 0.00 1 C A C 1\n#\n");
}

// The file holds no cell vectors, only lengths and angles, so the orientation of the cell is lost
// in writing. A cell without atoms still gets the full loop header, followed directly by "#".
TEST(PdbxWriter, WritesTheCellAsLengthsAndAngles) {
  Structure cubic;
  cubic.cell.a = {10, 0, 0};
  cubic.cell.b = {0, 10, 0};
  cubic.cell.c = {0, 0, 10};
  EXPECT_EQ(written(cubic), kHeader +
                                "_cell.length_a    10\n_cell.length_b    10\n_cell.length_c    10\n"
                                "_cell.angle_alpha 90\n_cell.angle_beta  90\n_cell.angle_gamma 90\n#\n" +
                                kLoopHeader + "#\n");

  Structure hexagonal;  // written whatever the periodicity flags say
  // Six significant digits turn 12.3456789 into 12.3457. The second vector has length sqrt(1.25² +
  // 2.16506²) = 2.5, and its cosine with the first is -1.25 / 2.5 = -0.5, hence gamma 120.
  hexagonal.cell.a = {12.3456789, 0, 0};
  hexagonal.cell.b = {-1.25, 2.1650635094610964, 0};
  hexagonal.cell.c = {0, 0, 1e-3};
  EXPECT_EQ(written(hexagonal), kHeader +
                                    "_cell.length_a    12.3457\n_cell.length_b    2.5\n"
                                    "_cell.length_c    0.001\n_cell.angle_alpha 90\n"
                                    "_cell.angle_beta  90\n_cell.angle_gamma 120\n#\n" +
                                    kLoopHeader + "#\n");

  Structure wide;  // exponent form as %g writes it
  // %g changes to an exponent when the decimal exponent reaches the precision of 6 or falls below
  // -4. So 1234567 (exponent 6) and 0.00001234567 (exponent -5) change form, while 100000
  // (exponent 5) stays plain.
  wide.cell.a = {1234567, 0, 0};
  wide.cell.b = {0, 0.00001234567, 0};
  wide.cell.c = {0, 0, 100000};
  EXPECT_EQ(written(wide), kHeader +
                               "_cell.length_a    1.23457e+06\n_cell.length_b    1.23457e-05\n"
                               "_cell.length_c    100000\n_cell.angle_alpha 90\n"
                               "_cell.angle_beta  90\n_cell.angle_gamma 90\n#\n" +
                               kLoopHeader + "#\n");

  // The first two vectors are parallel, so the cell has no volume. The writer then leaves out the
  // whole cell block, even with all three periodicity flags set.
  Structure flat;
  flat.cell.a = {10, 0, 0};
  flat.cell.b = {20, 0, 0};
  flat.cell.c = {0, 0, 10};
  flat.cell.pbc = {true, true, true};
  EXPECT_EQ(written(flat), kHeader + kLoopHeader + "#\n");
}

TEST(PdbxWriter, WritesRowsWithLabelsAndDefaults) {
  // Coordinates get three decimals and keep the sign of a value that rounds to zero: -0.0004
  // becomes -0.000, while 0.0005 becomes 0.001. Atomic numbers 0 and 200 have no element, so their
  // symbol is X.
  Structure s = withAtoms({{6, {1, 2, 3}},
                           {8, {-0.0004, 0.0005, -12.3456}},
                           {0, {0, 0, 0}},
                           {200, {0, 0, 0}},
                           {26, {1e6, -1e-9, 0.0015}}});
  // Defaults are chosen field by field. The last atom has no chain and residue number 0, so it
  // gets chain A and its serial 5, yet keeps HEM and FE and is written as ATOM. The entirely empty
  // labels give HETATM rows.
  s.setAtomLabels({{"B", "ALA", 7, "CA"}, {"", "", 0, ""}, {}, {}, {"", "HEM", 0, "FE"}});
  EXPECT_EQ(written(s), kHeader + kLoopHeader +
                            "ATOM 1 C CA . ALA B 7 1.000 2.000 3.000 1.00 0.00 7 ALA B CA 1\n"
                            "HETATM 2 O O . O A 2 -0.000 0.001 -12.346 1.00 0.00 2 O A O 1\n"
                            "HETATM 3 X X . X A 3 0.000 0.000 0.000 1.00 0.00 3 X A X 1\n"
                            "HETATM 4 X X . X A 4 0.000 0.000 0.000 1.00 0.00 4 X A X 1\n"
                            "ATOM 5 Fe FE . HEM A 5 1000000.000 -0.000 0.002 1.00 0.00 5 HEM A FE 1\n"
                            "#\n");
}

TEST(PdbxWriter, RoundTripsThroughTheReader) {
  // A fixed seed makes a failure repeatable from run to run.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  std::uniform_int_distribution<int> element(1, 118);
  Structure s;
  std::vector<ResidueInfo> labels;
  for (int i = 0; i < 500; ++i) {
    s.addAtom({element(random), {coordinate(random), coordinate(random), coordinate(random)}});
    // The three kinds of label alternate: plain ones, empty ones that must take defaults, and ones
    // with a space, inner quotes and a negative number. In the first kind i % 7 is sometimes 0,
    // which counts as no number: atom index 21 must come back with residue number 22.
    if (i % 3 == 0)
      labels.push_back({"B", "GLY", i % 7, "CA"});
    else if (i % 3 == 1)
      labels.push_back({"", "", 0, ""});
    else
      labels.push_back({"chain 2", "5'-P", -3, "O5'"});
  }
  s.setAtomLabels(labels);
  // A triclinic cell in the reader's orientation: a along x, b in the xy plane.
  const double a = 13.2718, b = 9.81, c = 21.0000049, alpha = 77.123456, beta = 101.5, gamma = 63.3;
  // The x part of c follows from beta, the angle between c and a, because a lies along x.
  const double cx = c * std::cos(beta * kDegree);
  // Solving b·c = |b||c| cos(alpha) for y, with b = |b| (cos gamma, sin gamma, 0), gives this
  // expression. It needs sin(gamma) to differ from 0.
  const double cy = c * (std::cos(alpha * kDegree) - std::cos(beta * kDegree) * std::cos(gamma * kDegree)) /
                    std::sin(gamma * kDegree);
  s.cell.a = {a, 0, 0};
  s.cell.b = {b * std::cos(gamma * kDegree), b * std::sin(gamma * kDegree), 0};
  // What remains of the length of c goes into z. The three angles must be able to form a cell, or
  // the value under the root would be negative.
  s.cell.c = {cx, cy, std::sqrt(c * c - cx * cx - cy * cy)};

  const Structure back = roundTrip(s);
  ASSERT_EQ(back.atoms.size(), s.atoms.size());
  ASSERT_EQ(back.atomLabels.size(), s.atoms.size());
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    EXPECT_EQ(back.atoms[i].atomicNumber, s.atoms[i].atomicNumber);
    // Three decimals allow an error of half a unit in the last place, 5e-4; the small excess
    // covers floating-point rounding.
    EXPECT_NEAR(back.atoms[i].position.x, s.atoms[i].position.x, 5.0001e-4);
    EXPECT_NEAR(back.atoms[i].position.y, s.atoms[i].position.y, 5.0001e-4);
    EXPECT_NEAR(back.atoms[i].position.z, s.atoms[i].position.z, 5.0001e-4);
    const ResidueInfo& original = s.atomLabels[i];
    const std::string symbol = elementOf(s.atoms[i].atomicNumber).symbol;
    // This repeats the writer's defaults independently. They apply per field, so a label that
    // lacks only its number keeps its other texts.
    const ResidueInfo expected{original.chainId.empty() ? "A" : original.chainId,
                               original.residueName.empty() ? symbol : original.residueName,
                               original.residueSeq != 0 ? original.residueSeq : static_cast<int>(i + 1),
                               original.atomName.empty() ? symbol : original.atomName};
    EXPECT_EQ(back.atomLabels[i], expected) << "atom " << i;
  }
  const auto sixDigits = [](double actual, double expected) {
    // Six significant digits bound the relative error by 5e-6, the worst case being a leading
    // digit of 1. For c = 21.0000049 the file holds 21, off by 4.9e-6 against an allowance of
    // about 1.05e-4.
    EXPECT_NEAR(actual, expected, 5e-6 * std::abs(expected));
  };
  sixDigits(norm(back.cell.a), a);
  sixDigits(norm(back.cell.b), b);
  sixDigits(norm(back.cell.c), c);
  // Alpha lies between b and c, beta between a and c, gamma between a and b; a swapped pair would
  // fail here because the three values differ.
  sixDigits(angleBetween(back.cell.b, back.cell.c), alpha);
  sixDigits(angleBetween(back.cell.a, back.cell.c), beta);
  sixDigits(angleBetween(back.cell.a, back.cell.b), gamma);
  // The flags were never set on s: the reader makes a cell read from the file periodic along all
  // three axes.
  EXPECT_EQ(back.cell.pbc, (std::array<bool, 3>{true, true, true}));
}

// Texts that would split into several tokens, look like names, comments or reserved words to a
// CIF reader, or hold characters outside ASCII, are quoted with a quote character they do not hold.
TEST(PdbxWriter, QuotesTextsThatWouldNotReadBackAsOneToken) {
  // Each case pairs a label with the token expected in the file. A leading reserved character
  // forces quotes, while the same character further in does not: $x is quoted, x$ is not. Reserved
  // words match in any letter case, and need their underscore: loop_ is quoted, loopx is not.
  const struct {
    std::string text;
    std::string token;
  } cases[] = {
      {"CA", "CA"},
      {"O5'", "O5'"},
      {"a\"b", "a\"b"},
      {"A B", "'A B'"},
      {"x\ty", "'x\ty'"},
      {" lead", "' lead'"},
      {"it's here", "\"it's here\""},
      {"'q", "\"'q\""},
      {"\"q", "'\"q'"},
      {"_x", "'_x'"},
      {"#1", "'#1'"},
      {"loop_", "'loop_'"},
      {"data_x", "'data_x'"},
      {"loopx", "loopx"},
      {"x_#", "x_#"},
      {"DATA_x", "'DATA_x'"},
      {"LOOP_", "'LOOP_'"},
      {"Loop_", "'Loop_'"},
      {"save_", "'save_'"},
      {"save_x", "'save_x'"},
      {"SAVE_x", "'SAVE_x'"},
      {"global_", "'global_'"},
      {"stop_", "'stop_'"},
      {"STOP_x", "'STOP_x'"},
      {"$x", "'$x'"},
      {"[x", "'[x'"},
      {"]x", "']x'"},
      {";x", "';x'"},
      {"$'x", "\"$'x\""},
      {"\xC3\x85", "'\xC3\x85'"},  // Å
      {"caf\xC3\xA9", "'caf\xC3\xA9'"},
      {"x$", "x$"},
      {"x;", "x;"},
      {"stopx", "stopx"},
      {"globalx", "globalx"},
      {"..", ".."},
      {"a'b\"c", "a'b\"c"},  // quotes inside a bare text end nothing
  };
  for (const auto& c : cases) {
    Structure s = withAtoms({{6, {0, 0, 0}}});
    // The same text serves as chain, residue and atom name, so one row exercises three columns.
    s.setAtomLabels({{c.text, c.text, 4, c.text}});
    const std::string text = written(s);
    // The searched piece runs from the record name to the residue number, with spaces on both
    // sides of each token, so stray or absent quotes break the match.
    EXPECT_NE(text.find("ATOM 1 C " + c.token + " . " + c.token + " " + c.token + " 4 "), std::string::npos)
        << "text: " << c.text << "\n"
        << text;
    const Structure back = roundTrip(s);
    ASSERT_EQ(back.atoms.size(), 1u) << c.text;
    EXPECT_EQ(back.atoms[0].position, (Vec3{0, 0, 0})) << c.text;
    EXPECT_EQ(back.atomLabels[0], (ResidueInfo{c.text, c.text, 4, c.text})) << c.text;
  }
}

// Quoted labels must also read back whole in a standard mmCIF reader.
TEST(PdbxWriter, WritesFilesThatGemmiReads) {
  if (!test::gemmiAvailable()) GTEST_SKIP() << "python3-gemmi is not installed";
  Structure s = withAtoms({{6, {1, 2, 3}}, {8, {-0.5, 0.25, 7}}, {26, {4, 5, 6}}});
  // The second label has residue number 0 and the third is empty, so gemmi must see the defaults
  // too: number 2 for the one, and chain A, residue Fe, number 3 for the other.
  s.setAtomLabels({{"#1", "_x", 4, "A B"}, {"data_x", "loop_", 0, "O5\"x"}, {}});
  s.cell.a = {10, 0, 0};
  s.cell.b = {0, 11, 0};
  s.cell.c = {0, 0, 12};
  TempDir scratch;
  const std::string path = scratch.file("out.cif");
  writePdbxFile(s, path);
  // Fields are joined with bars because a name such as "A B" holds a space, which would make a
  // space-separated line ambiguous.
  const std::string script =
      "import sys, gemmi\n"
      "st = gemmi.read_structure(sys.argv[1])\n"
      "print(len(st), st.cell.a, st.cell.b, st.cell.c, st.cell.alpha)\n"
      "for ch in st[0]:\n"
      "  for r in ch:\n"
      "    for a in r: print(ch.name, r.name, r.seqid.num, a.name, a.element.name, a.pos.x, a.pos.y, "
      "a.pos.z, sep=\"|\")";
  EXPECT_EQ(test::runPython(script, path),
            "1 10.0 11.0 12.0 90.0\n"
            "#1|_x|4|A B|C|1.0|2.0|3.0\n"
            "data_x|loop_|2|O5\"x|O|-0.5|0.25|7.0\n"
            "A|Fe|3|Fe|Fe|4.0|5.0|6.0\n");
}

// Every text the writer accepts, bare or quoted, reads back whole in gemmi.
TEST(PdbxWriter, WritesReservedWordsAndNonAsciiLabelsThatGemmiReads) {
  if (!test::gemmiAvailable()) GTEST_SKIP() << "python3-gemmi is not installed";
  const std::vector<std::string> texts = {
      "DATA_x",  "LOOP_",  "Loop_",         "save_",       "save_x", "SAVE_x",
      "global_", "stop_",  "STOP_x",        "$x",          "[x",     "]x",
      ";x",      "$'x",    "\xC3\x85",      "caf\xC3\xA9", "x$",     "stopx",
      "..",      "a'b\"c", "\xE2\x80\x94z", "data_ x",     "_'y",    "#\"y"};
  Structure s;
  std::vector<ResidueInfo> labels;
  std::string expected;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each text also names a chain of its own, so walking the model chain by chain meets the atoms
    // in the order in which expected was built.
    s.addAtom({6, {static_cast<double>(i), 0, 0}});
    labels.push_back({texts[i], texts[i], 4, texts[i]});
    expected += texts[i] + "|" + texts[i] + "|4|" + texts[i] + "\n";
  }
  s.setAtomLabels(labels);
  TempDir scratch;
  const std::string path = scratch.file("out.cif");
  writePdbxFile(s, path);
  // The names are written as encoded bytes, since print() would depend on the output encoding
  // Python picks from the environment and could fail on non-ASCII names.
  const std::string script =
      "import sys, gemmi\n"
      "st = gemmi.read_structure(sys.argv[1])\n"
      "for ch in st[0]:\n"
      "  for r in ch:\n"
      "    for a in r: sys.stdout.buffer.write((ch.name + \"|\" + r.name + \"|\" + str(r.seqid.num) + \"|\" "
      "+ "
      "a.name + \"\\n\").encode())";
  EXPECT_EQ(test::runPython(script, path), expected);
}

TEST(PdbxWriter, RefusesLabelsThatCannotBeOneToken) {
  const std::string splits = "it holds a line feed, or white space and both quote characters.";
  const std::string control = "it holds a control character.";
  const std::string notUtf8 = "it is not valid UTF-8.";
  const std::string null = "it is a null mark (\".\" or \"?\"), which reads back as no value.";
  const std::string reserved =
      "it must be quoted (it begins with a character or word that CIF reserves, or holds characters "
      "outside ASCII) but holds both quote characters.";
  // Each text is tied to one reason, which fixes which check wins when several could apply. A tab
  // counts as white space and can be quoted, but other control characters are refused, and a line
  // feed is reported as splitting. The text with a NUL is given its length of 3, because a plain
  // literal would end at the NUL.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"a\nb", splits},
      {"a b'\"", splits},
      {"'\"", splits},
      {"\"'", splits},
      {".", null},
      {"?", null},
      {"_'\"", reserved},
      {"#'\"", reserved},
      {"data_'\"", reserved},
      {"Loop_'\"", reserved},
      {"$'\"", reserved},
      {"\xC3\x85'\"", reserved},
      {std::string("a\0b", 3), control},
      {"a\rb", control},
      {"a\vb", control},
      {"\x01", control},
      {"x\x7F", control},
      {"\xFF", notUtf8},
      {"caf\xC3", notUtf8},
      {"\xC0\xAF", notUtf8},          // overlong
      {"\xED\xA0\x80", notUtf8},      // surrogate
      {"\xF4\x90\x80\x80", notUtf8},  // beyond U+10FFFF
  };
  TempDir scratch;
  const std::string path = scratch.file("out.cif");
  for (const auto& c : cases) {
    // The first atom is acceptable and the second is not, so the message must give the 1-based
    // number of the offending atom.
    Structure s = withAtoms({{6, {0, 0, 0}}, {6, {1, 0, 0}}});
    s.setAtomLabels({{}, {"", "", 0, c.text}});
    EXPECT_EQ(
        errorOf([&] { writePdbxFile(s, path); }),
        "Could not write '" + path + "'. The atom name of atom 2 cannot be written as one token: " + c.reason)
        << c.text;
    // A refusal must leave no file behind, not even one holding the header or the first row. The
    // path is shared by the cases, so a leftover would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(path)) << c.text;
    // The same texts are refused as a chain id, and the message names that field instead.
    s.setAtomLabels({{}, {c.text, "", 0, ""}});
    EXPECT_NE(errorOf([&] { writePdbxFile(s, path); }).find("The chain id of atom 2 cannot"),
              std::string::npos)
        << c.text;
  }
}

TEST(PdbxWriter, ReportsFilesThatCannotBeWritten) {
  TempDir scratch;
  const Structure s = withAtoms({{6, {0, 0, 0}}});
  const std::string inMissingDirectory = scratch.file("missing/out.cif");
  EXPECT_EQ(errorOf([&] { writePdbxFile(s, inMissingDirectory); }),
            "Could not write '" + inMissingDirectory + "'.");
  // Here the path is an existing directory, which cannot be opened as a file for writing.
  EXPECT_EQ(errorOf([&] { writePdbxFile(s, scratch.path().string()); }),
            "Could not write '" + scratch.path().string() + "'.");
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full opens normally but fails each write for lack of space. Buffered output may meet that
  // error only when flushed, so the writer has to check the stream after writing; the different
  // message tells this from a failed open.
  EXPECT_EQ(errorOf([&] { writePdbxFile(s, "/dev/full"); }), "Failed while writing '/dev/full'.");
}

TEST(PdbxWriter, TruncatesAnExistingFile) {
  TempDir scratch;
  // The old content is much longer than the new file, so anything not truncated would remain after
  // the final "#".
  const std::string path = scratch.write("out.cif", std::string(100000, 'x'));
  writePdbxFile(Structure{}, path);
  EXPECT_EQ(tarvelo::test::readFile(path), kHeader + kLoopHeader + "#\n");
}

}  // namespace
}  // namespace tarvelo::test
