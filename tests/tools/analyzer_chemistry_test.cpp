// The analyzer's chemistry (--chemistry, --intact-rule, --bond-cutoff): the census after the
// report's keys, the annotation's columns, the rules' rings, the cut-offs' bonds and the options'
// errors.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelo::test {
namespace {

struct Atom {
  const char* symbol;
  double x, y, z;
};

/// The 48-carbon rectangular graphene cell, periodic along a and b, its bonds `bond` Å long; then
/// the extra atoms.
std::string sheetExtxyz(double bond, const std::vector<Atom>& extra = {}) {
  // The lattice constant is the distance between second neighbours, √3 times the bond: 2.4595 Å
  // for a bond of 1.42 Å.
  const double a = std::sqrt(3.0) * bond;
  std::vector<Atom> atoms;
  // Each of the 4 x 3 blocks measures a by 3 bonds and holds four carbons, so the carbon at place
  // k of block (i, j) has index 12 i + 4 j + k. Carbon 9 is i = 0, j = 2, k = 1 and lies at (a/2,
  // 0.5 d + 6 d).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      for (const auto& [x, y] : {std::array{0.0, 0.0}, {a / 2, bond / 2}, {a / 2, 1.5 * bond}, {0.0, 2 * bond}})
        atoms.push_back({"C", x + i * a, y + j * 3 * bond, 0.0});
  // The extra atoms come last, so their indices start at 48; the annotation test relies on that.
  atoms.insert(atoms.end(), extra.begin(), extra.end());
  std::ostringstream text;
  char line[160];
  // Four blocks along a and three along b give a cell of 4a by 9 bonds, 9.838 by 12.78 Å for a
  // bond of 1.42 Å. These lengths must match the blocks exactly, or the bonds across the periodic
  // edges would be longer or shorter than the rest.
  std::snprintf(line, sizeof line, "%zu\nLattice=\"%.6f 0 0 0 %.6f 0 0 0 20\" Properties=species:S:1:pos:R:3 pbc=\"T T F\"\n",
                atoms.size(), 4 * a, 9 * bond);
  text << line;
  for (const Atom& atom : atoms) {
    std::snprintf(line, sizeof line, "%s %.6f %.6f %.6f\n", atom.symbol, atom.x, atom.y, atom.z);
    text << line;
  }
  return text.str();
}

/// Hydrogens 1.09 Å above carbons 0 and 9 (at (0, 0) and (a/2, 6.5 d) of the sheet), and a water
/// and a CO2 molecule 6 Å above it.
std::string cappedSheetWithMolecules() {
  // The extra atoms get indices 48 and 49 (the capping hydrogens), 50 to 52 (the water, oxygen
  // first) and 53 to 55 (the CO2, carbon in the middle), 56 atoms in all. At 6 Å above the sheet
  // the molecules are too far away to bond to it.
  const double d = 1.42, a = std::sqrt(3.0) * d;
  return sheetExtxyz(d, {{"H", 0, 0, 1.09},
                         {"H", a / 2, 6.5 * d, 1.09},
                         {"O", 2, 2, 6},
                         {"H", 2.757, 2.586, 6},
                         {"H", 1.243, 2.586, 6},
                         {"O", 4.84, 6, 6},
                         {"C", 6, 6, 6},
                         {"O", 7.16, 6, 6}});
}

TEST(AnalyzerChemistry, TheCensusFollowsTheReportsKeys) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", cappedSheetWithMolecules()));
  // The report without the option serves as the base of the expected text, so the test pins only
  // what --chemistry adds and fails if it changes any other key.
  const CliResult plain = analyze(dir, sheet);
  const CliResult json = analyze(dir, sheet + " --chemistry");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  // Counted by hand: 46 carbons with three neighbours, the two capped ones with four, the CO2
  // carbon with two; its oxygens each a carbonyl by the group rule; 48 + 2 sheet atoms in one
  // piece, the water and the CO2 in two others.
  std::string expected = plain.out;
  // The new keys go in before the first closing brace, which ends the frame's object. The ratios
  // count the molecules too: 3 oxygens and 4 hydrogens over 49 carbons give 0.0612244898 and
  // 0.08163265306.
  expected.replace(expected.find("}"), 1,
                   ", \"carbons\": 49, \"sp_carbons\": 1, \"sp2_carbons\": 46, \"sp3_carbons\": 2, "
                   "\"other_carbons\": 0, \"epoxides\": 0, \"hydroxyls\": 0, \"carboxyls\": 0, \"carbonyls\": 2, "
                   "\"unclassified_oxygens\": 0, \"unclassified_carbons\": 0, \"oxygen_to_carbon\": 0.0612244898, "
                   "\"hydrogen_to_carbon\": 0.08163265306, \"fragments\": 3, \"largest_fragment_atoms\": 50, "
                   "\"h2o\": 1, \"co\": 0, \"co2\": 1, \"h2\": 0, \"o2\": 0}");
  EXPECT_EQ(json.out, expected);

  const CliResult csvPlain = analyze(dir, sheet + " --report csv");
  // Asking for ring sizes as well fixes the order of the columns: the plain ones, then rings and
  // defects, then the chemistry.
  const CliResult csv = analyze(dir, sheet + " --report csv --chemistry --ring-sizes 6");
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The expected text is spliced from the plain report: its header line, the new column names,
  // then its line break and data row without the final line break, and the new values. The 48
  // carbons form 24 hexagons, half as many as atoms, hence 0,0,0,24 for ring sizes 3 to 6.
  const std::size_t end = csvPlain.out.find('\n');
  EXPECT_EQ(csv.out, csvPlain.out.substr(0, end) +
                         ",rings_3,rings_4,rings_5,rings_6,stone_wales,divacancies_585,divacancies_555777,vacancies_59,"
                         "carbons,sp_carbons,sp2_carbons,sp3_carbons,other_carbons,"
                         "epoxides,hydroxyls,carboxyls,carbonyls,unclassified_oxygens,unclassified_carbons,"
                         "oxygen_to_carbon,hydrogen_to_carbon,fragments,largest_fragment_atoms,h2o,co,co2,h2,o2" +
                         csvPlain.out.substr(end, csvPlain.out.size() - end - 1) +
                         ",0,0,0,24,0,0,0,0,49,1,46,2,0,0,0,0,2,0,0,0.0612244898,0.08163265306,3,50,1,0,1,0,0\n");
}

TEST(AnalyzerChemistry, AnnotationGivesEachAtomsNeighboursAndFragment) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", cappedSheetWithMolecules()));
  const std::string plainPath = dir.file("plain.xyz"), chemistryPath = dir.file("chemistry.xyz");
  ASSERT_EQ(analyze(dir, sheet + " --annotate " + quoted(plainPath)).status, 0);
  ASSERT_EQ(analyze(dir, sheet + " --annotate " + quoted(chemistryPath) + " --chemistry").status, 0);
  std::istringstream plain(readFile(plainPath)), chemistry(readFile(chemistryPath));
  std::string plainLine, chemistryLine;
  std::vector<std::string> added;
  for (int line = 0; std::getline(plain, plainLine) && std::getline(chemistry, chemistryLine); ++line) {
    if (line == 1) {
      EXPECT_NE(chemistryLine.find("in_percolating_domain:L:1:coordination:I:1:fragment:I:1 "), std::string::npos)
          << chemistryLine;
      continue;
    }
    if (line == 0) continue;
    // The new columns may only be appended: the plain line has to be an exact prefix. What follows
    // it is kept as "coordination fragment".
    ASSERT_EQ(chemistryLine.rfind(plainLine + " ", 0), 0u) << chemistryLine;
    added.push_back(chemistryLine.substr(plainLine.size() + 1));
  }
  // Stops the test here if atoms are missing, since the lines below index up to 54.
  ASSERT_EQ(added.size(), 56u);
  // Three carbons and the hydrogen make four neighbours; the sheet with its two hydrogens is
  // fragment 0.
  EXPECT_EQ(added[0], "4 0");   // a capped carbon
  EXPECT_EQ(added[1], "3 0");
  EXPECT_EQ(added[48], "1 0");  // its hydrogen
  EXPECT_EQ(added[50], "2 1");  // the water's oxygen
  EXPECT_EQ(added[54], "2 2");  // the CO2's carbon
}

TEST(AnalyzerChemistry, TheCourseChartShowsTheSp3ShareAndThePicturesStayTheSame) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", cappedSheetWithMolecules()));
  ASSERT_EQ(analyze(dir, sheet + " --svg " + quoted(dir.file("plain"))).status, 0);
  ASSERT_EQ(analyze(dir, sheet + " --svg " + quoted(dir.file("chemistry")) + " --chemistry").status, 0);
  // The two runs write to separate directories, so the frame pictures can be compared byte for
  // byte: only the chart over the whole course may change with --chemistry.
  EXPECT_EQ(readFile(dir.file("plain/frame-000000.svg")), readFile(dir.file("chemistry/frame-000000.svg")));
  const std::string plain = readFile(dir.file("plain/course.svg"));
  const std::string chemistry = readFile(dir.file("chemistry/course.svg"));
  EXPECT_EQ(plain.find("sp3"), std::string::npos);
  EXPECT_NE(chemistry.find("<path class=\"series sp3-share\""), std::string::npos);
  EXPECT_NE(chemistry.find(">sp3 share of carbons<"), std::string::npos);
}

/// The number of intact rings the report gives.
std::string intactRings(const CliResult& result) {
  // The key with its quotes, colon and blank is 16 characters long, and the number runs from there
  // to the next comma. A report without the key gives an empty string, which matches no expected
  // count.
  const std::size_t at = result.out.find("\"intact_rings\": ");
  return at == std::string::npos ? "" : result.out.substr(at + 16, result.out.find(',', at) - at - 16);
}

TEST(AnalyzerChemistry, TheIntactRuleDecidesWhichRingsAreIntact) {
  TempDir dir;
  const std::string capped = quoted(dir.write("capped.extxyz", cappedSheetWithMolecules()));
  // A hydroxyl on carbon 0 whose oxygen is bonded to that of a second on carbon 1: the first
  // claims the second's oxygen, and carbon 1 stays in no group.
  const double d = 1.42, a = std::sqrt(3.0) * d;
  // The small shifts bring the oxygens to about 1.41 Å from each other, close enough to bond,
  // while each stays about 1.43 Å above its carbon.
  const std::string pair = quoted(dir.write(
      "pair.extxyz", sheetExtxyz(d, {{"O", 0.005, 0.004, 1.43}, {"H", 0, 0, 2.4}, {"O", a / 2 - 0.005, d / 2 - 0.004, 1.43},
                                     {"H", a / 2, d / 2, 2.4}})));
  // Every carbon belongs to three of the 24 rings. The capped carbons share no ring, so "pristine"
  // loses 3 + 3 and leaves 18, while the other rules ignore hydrogen. In the pair, carbons 0 and 1
  // are bonded and share two rings: both together break 3 + 3 - 2 = 4 and leave 20, but by default
  // only carbon 0 is in a group, which breaks 3 and leaves 21.
  const struct {
    const std::string& file;
    const char* rule;
    const char* intact;
  } cases[] = {
      {capped, "", "24"},         {capped, "groups", "24"}, {capped, "oxygen", "24"}, {capped, "pristine", "18"},
      {pair, "", "21"},           {pair, "oxygen", "20"},   {pair, "pristine", "20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.rule);
    // The first case of each file passes no option at all and so covers the default rule.
    const CliResult result = analyze(dir, c.file + (*c.rule ? std::string(" --intact-rule ") + c.rule : ""));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(intactRings(result), c.intact);
  }
  // The sp2 fraction keeps its meaning.
  EXPECT_EQ(analyze(dir, capped + " --intact-rule pristine").out.find("\"sp2_fraction\": 1,"),
            analyze(dir, capped).out.find("\"sp2_fraction\": 1,"));
  // The picture's legend names what broke the grey rings under the rule chosen.
  const struct {
    const std::string& file;
    const char* rule;
    const char* legend;
  } pictures[] = {
      {pair, "groups", "Rings with a group carbon"},
      {pair, "oxygen", "Rings with a carbon bonded to oxygen"},
      {capped, "pristine", "Rings with a carbon not bonded to three carbons"},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.rule);
    // Each rule gets its own directory, so no picture can be mistaken for one left by the run
    // before.
    const std::string pictureDir = dir.file(std::string("pictures-") + p.rule);
    ASSERT_EQ(analyze(dir, p.file + " --intact-rule " + p.rule + " --svg " + quoted(pictureDir)).status, 0);
    const std::string svg = readFile(pictureDir + "/frame-000000.svg");
    EXPECT_NE(svg.find(p.legend), std::string::npos);
    // The legend for "groups" itself contains these words, so only the other rules can be checked
    // for their absence.
    if (std::string(p.rule) != "groups") {
      EXPECT_EQ(svg.find("group carbon"), std::string::npos);
    }
  }
}

TEST(AnalyzerChemistry, ABondCutoffReplacesTheRuleForItsPair) {
  TempDir dir;
  // At 1.80 Å the carbons are just beyond the built-in rule, which allows 1.15 * 2 * 0.76 = 1.748
  // Å, so the sheet has no bonds and no rings until a cut-off is given.
  const std::string stretched = quoted(dir.write("stretched.extxyz", sheetExtxyz(1.80)));
  // Offset 4 is where the first frame's object opens, so this also pins "rings" as its first key.
  EXPECT_EQ(analyze(dir, stretched).out.find("{\"rings\": 0,"), 4u);
  // 1.85 Å takes in the 1.80 Å bonds but not the second neighbours at 3.12 Å, which brings back
  // the complete honeycomb: 24 hexagons, all intact, and percolation along both periodic axes.
  const CliResult cut = analyze(dir, stretched + " --bond-cutoff C-C=1.85 --ring-sizes 6");
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("{\"rings\": 24, \"intact_rings\": 24,"), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find("\"percolates_a\": true, \"percolates_b\": true,"), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find("\"ring_size_counts\": [0, 0, 0, 24]"), std::string::npos) << cut.out;
  // Before the file, the option takes one value and leaves the file to be the file.
  EXPECT_EQ(analyze(dir, "--bond-cutoff C-C=1.85 " + stretched + " --ring-sizes 6").out, cut.out);
  // Repeated and comma-separated pairs add up.
  EXPECT_EQ(analyze(dir, stretched + " --bond-cutoff=C-O=1.6,C-C=1.85 --bond-cutoff H-O=1.1").out,
            analyze(dir, stretched + " --bond-cutoff C-C=1.85").out);
}

TEST(AnalyzerChemistry, BadRulesAndCutoffsAreUsageErrors) {
  TempDir dir;
  // The structure itself is valid, so the only thing wrong in each run is the option under test.
  const std::string sheet = quoted(dir.write("sheet.extxyz", sheetExtxyz(1.42)));
  // The cases cover an unknown rule, a repeated rule, an unknown element, distances above 4 Å and
  // below zero, text that is not a number, a missing distance, and repeated pairs. O-C and C-O are
  // the same pair, so giving both is a repetition too, even within one comma-separated value.
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--intact-rule sp2", "--intact-rule: 'sp2' is not one of groups, oxygen, pristine."},
      {"--intact-rule oxygen --intact-rule pristine", "--intact-rule is given twice; give it once."},
      {"--bond-cutoff C-Q=1.5", "--bond-cutoff: 'Q' in 'C-Q' is not an element symbol."},
      {"--bond-cutoff C-C=4.5", "--bond-cutoff: The cut-off of C-C, 4.5 Å, is not a positive distance of at most 4 Å."},
      {"--bond-cutoff C-C=-1", "--bond-cutoff: The cut-off of C-C, -1 Å, is not a positive distance of at most 4 Å."},
      {"--bond-cutoff C-C=x", "--bond-cutoff: The cut-off of C-C, 'x', is not a distance in Å, as in C-C=1.85."},
      {"--bond-cutoff C-C", "--bond-cutoff: 'C-C' is not written PAIR=DISTANCE, as in C-C=1.85."},
      {"--bond-cutoff C-C=1.8 --bond-cutoff C-C=1.9", "--bond-cutoff: C-C is given twice; give each pair once."},
      {"--bond-cutoff O-C=1.6,C-O=1.5", "--bond-cutoff: C-O is given twice; give each pair once."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliResult result = analyze(dir, sheet + " " + c.arguments);
    // A usage error exits with 2 and prints no part of a report; the message is a single line that
    // starts with the program's name.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("tarvelo-ring-percolation-analyze: ") + c.message + "\n");
  }
}

}  // namespace
}  // namespace tarvelo::test
