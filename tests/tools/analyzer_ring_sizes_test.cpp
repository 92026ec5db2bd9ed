// The analyzer's ring statistics (--ring-sizes): the counts after the report's keys, the CSV
// columns, the annotation column, and the option's errors.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelo::test {
namespace {

/// A periodic 48-carbon graphene sheet with the bond between atoms 17 and 18 turned by 90°: two
/// pentagons, twenty hexagons and two heptagons.
std::string stoneWalesExtxyz() {
  // Atom k of cell (i, j) gets index 4 * (3 * i + j) + k, so atoms 17 and 18 are atoms 1 and 2 of
  // cell (1, 1). The loop order fixes this numbering, and the tests also rely on it when they look
  // up atoms 0 and 17.
  const double d = 1.42, a = std::sqrt(3.0) * d;
  std::vector<std::array<double, 2>> positions;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      for (const auto& [x, y] : {std::array{0.0, 0.0}, {a / 2, d / 2}, {a / 2, 1.5 * d}, {0.0, 2 * d}})
        positions.push_back({x + i * a, y + j * 3 * d});
  // Atoms 17 and 18 start at (1.5a, 3.5d) and (1.5a, 4.5d), a vertical bond centred at (1.5a, 4d).
  // The centre has to be taken before either atom is overwritten below.
  const double middleX = positions[17][0], middleY = (positions[17][1] + positions[18][1]) / 2;
  // Half a bond to each side along x replaces half a bond along y, so the bond keeps its length d
  // while it turns.
  positions[17] = {middleX + d / 2, middleY};
  positions[18] = {middleX - d / 2, middleY};
  std::ostringstream text;
  char line[160];
  // The cell spans the 4 by 3 repeats, 4a by 9d or about 9.838 by 12.78, and is periodic in the
  // plane only.
  std::snprintf(line, sizeof line, "48\nLattice=\"%.6f 0 0 0 %.6f 0 0 0 20\" Properties=species:S:1:pos:R:3 pbc=\"T T F\"\n",
                4 * a, 9 * d);
  text << line;
  for (const auto& [x, y] : positions) {
    std::snprintf(line, sizeof line, "C %.6f %.6f 0\n", x, y);
    text << line;
  }
  return text.str();
}

// The sheet is checked through the whole output, in JSON and in CSV. Its 48 atoms with three bonds
// each have 72 bonds, which in a periodic sheet makes 24 rings: 2 + 20 + 2.
TEST(AnalyzerRingSizes, CountsFollowTheReportsKeys) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", stoneWalesExtxyz()));
  const CliResult plain = analyze(dir, sheet);
  const CliResult json = analyze(dir, sheet + " --ring-sizes 8");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  // The expected text is the plain report with its first closing brace replaced by the new keys,
  // so the original keys must stay unchanged and come first. The one-frame file has just one
  // object to extend. With a limit of 8 the six counts stand for sizes 3 to 8.
  std::string expected = plain.out;
  expected.replace(expected.find("}"), 1,
                   ", \"ring_size_counts\": [0, 0, 2, 20, 2, 0], \"stone_wales\": 1, \"divacancies_585\": 0, "
                   "\"divacancies_555777\": 0, \"vacancies_59\": 0}");
  EXPECT_EQ(json.out, expected);

  const CliResult csvPlain = analyze(dir, sheet + " --report csv");
  const CliResult csv = analyze(dir, sheet + " --report csv --ring-sizes 8");
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The new column names go in before the header's newline. The second piece then takes that
  // newline and the row without its final newline, so that the row's new values can be appended to
  // it.
  const std::size_t end = csvPlain.out.find('\n');
  EXPECT_EQ(csv.out, csvPlain.out.substr(0, end) +
                         ",rings_3,rings_4,rings_5,rings_6,rings_7,rings_8,stone_wales,divacancies_585,"
                         "divacancies_555777,vacancies_59" +
                         csvPlain.out.substr(end, csvPlain.out.size() - end - 1) + ",0,0,2,20,2,0,1,0,0,0\n");
}

// The same sheet is annotated with and without ring sizes and the two files are compared line by
// line. The 16 atoms expected in the defect follow from 5 + 5 + 7 + 7 = 24 ring places, less two
// for each turned atom, which lies in three of the rings, and one for each of their four
// neighbours, which lie in two.
TEST(AnalyzerRingSizes, AnnotationGivesEachAtomsSmallestRingAndDefect) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", stoneWalesExtxyz()));
  const std::string plainPath = dir.file("plain.xyz"), ringsPath = dir.file("rings.xyz");
  ASSERT_EQ(analyze(dir, sheet + " --annotate " + quoted(plainPath)).status, 0);
  ASSERT_EQ(analyze(dir, sheet + " --annotate " + quoted(ringsPath) + " --ring-sizes 12").status, 0);
  std::istringstream plain(readFile(plainPath)), rings(readFile(ringsPath));
  std::string plainLine, ringsLine;
  std::vector<std::string> lastColumn;
  for (int line = 0; std::getline(plain, plainLine) && std::getline(rings, ringsLine); ++line) {
    if (line == 1) {
      // The space at the end of the searched text shows that the two new columns are the last in
      // the property list.
      EXPECT_NE(ringsLine.find("in_percolating_domain:L:1:smallest_ring:I:1:defect:I:1 "), std::string::npos)
          << ringsLine;
      continue;
    }
    if (line == 0) continue;
    // Every atom line is the plain one with the size and the defect's kind appended.
    ASSERT_EQ(ringsLine.rfind(plainLine + " ", 0), 0u) << ringsLine;
    // The part after the plain line and one space is kept, for example "5 1" for size and defect
    // kind.
    lastColumn.push_back(ringsLine.substr(plainLine.size() + 1));
  }
  // The loop ends with the shorter file, so this count is what shows that no atom line was lost.
  ASSERT_EQ(lastColumn.size(), 48u);
  EXPECT_EQ(lastColumn[17], "5 1");  // a turned atom: in a pentagon and two heptagons of the defect
  EXPECT_EQ(lastColumn[0], "6 0");
  // The defect's four rings hold 16 carbons.
  EXPECT_EQ(std::count_if(lastColumn.begin(), lastColumn.end(), [](const std::string& c) { return c.ends_with(" 1"); }),
            16);
}

// Each element that the option adds is looked for in both sets of pictures: it has to be absent
// from the plain ones and present in the others. This ties it to --ring-sizes and not to the
// pictures as such.
TEST(AnalyzerRingSizes, PicturesOutlineTheOtherRingsAndCountThem) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", stoneWalesExtxyz()));
  ASSERT_EQ(analyze(dir, sheet + " --svg " + quoted(dir.file("plain"))).status, 0);
  ASSERT_EQ(analyze(dir, sheet + " --svg " + quoted(dir.file("rings")) + " --ring-sizes 8").status, 0);
  const std::string plain = readFile(dir.file("plain/frame-000000.svg"));
  const std::string rings = readFile(dir.file("rings/frame-000000.svg"));
  EXPECT_EQ(plain.find("other-size"), std::string::npos);
  for (const char* shown : {"class=\"rings other-size\" data-size=\"5\"", "class=\"rings other-size\" data-size=\"7\"",
                            "5-rings: <tspan id=\"rings-5\" font-weight=\"bold\">2</tspan>",
                            "7-rings: <tspan id=\"rings-7\" font-weight=\"bold\">2</tspan>"})
    EXPECT_NE(rings.find(shown), std::string::npos) << shown;
  // The course gains the ring axis, with the sizes other than six that occur.
  const std::string plainCourse = readFile(dir.file("plain/course.svg"));
  const std::string ringsCourse = readFile(dir.file("rings/course.svg"));
  EXPECT_EQ(plainCourse.find("ring-axis"), std::string::npos);
  for (const char* shown : {"class=\"ring-axis\"", "class=\"series rings-5\"", "class=\"series rings-7\"",
                            "class=\"series stone-wales\""})
    EXPECT_NE(ringsCourse.find(shown), std::string::npos) << shown;
  // The defect is labelled on its ring and named in the legend.
  EXPECT_EQ(plain.find("defect-label"), std::string::npos);
  EXPECT_NE(rings.find(">SW</text>"), std::string::npos);
  EXPECT_NE(rings.find("Stone-Wales defect: <tspan id=\"labels-SW\" font-weight=\"bold\">1</tspan>"),
            std::string::npos);
  // The twenty hexagons get no series of their own, although they are the most frequent size.
  EXPECT_EQ(ringsCourse.find("class=\"series rings-6\""), std::string::npos);
}

// One run writes both the table and its picture. The later runs cover the absence of the picture
// without the option and the two path errors.
TEST(AnalyzerDistributions, AreWrittenAsCsvAndDrawnBesideThePictures) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", stoneWalesExtxyz()));
  const std::string csv = dir.file("distributions.csv");
  const CliResult plain = analyze(dir, sheet);
  const CliResult run = analyze(dir, sheet + " --distributions " + quoted(csv) + " --svg " + quoted(dir.file("svg")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, plain.out);  // the report is as without the option
  const std::string text = readFile(csv);
  // The first bin is 0.005 wide. At that width the 270 length bins reach from 0.4 to 1.75.
  ASSERT_EQ(text.rfind("quantity,bin_start,bin_end,count\nbond_length,0.4,0.405,0\n", 0), 0u) << text.substr(0, 200);
  // Blocks of 270 lengths, 180 angles and the coordinations 0 to 3, every bin a line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 270 + 180 + 4);
  // Empty bins are written too, and the last angle bin is followed directly by the first
  // coordination bin.
  EXPECT_NE(text.find("\nbond_angle,0,1,0\n"), std::string::npos);
  EXPECT_NE(text.find("\nbond_angle,179,180,0\ncoordination,0,1,0\n"), std::string::npos);
  // Each of the 48 atoms has three neighbours, so the whole sheet falls into the bin that starts
  // at 3.
  EXPECT_TRUE(text.ends_with("\ncoordination,3,4,48\n")) << text.substr(text.size() - 100);
  // The count is the text after a line's last comma. Summing over the bins keeps the check
  // independent of where the distorted angles around the defect fall.
  std::int64_t angles = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("bond_angle,")) angles += std::stoll(line.substr(line.rfind(',') + 1));
  // Three bonds at an atom form three pairs, hence three angles per atom.
  EXPECT_EQ(angles, 3 * 48);
  EXPECT_NE(readFile(dir.file("svg/distributions.svg")).find("class=\"panel bond-angle\""), std::string::npos);
  // Without the option no such picture.
  ASSERT_EQ(analyze(dir, sheet + " --svg " + quoted(dir.file("plain"))).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("plain/distributions.svg")));
  // Its file is an output like the others.
  const CliResult clash = analyze(dir, sheet + " --distributions " + sheet);
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("--distributions"), std::string::npos) << clash.err;
  const CliResult empty = analyze(dir, sheet + " --distributions ''");
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("--distributions: the path is empty."), std::string::npos) << empty.err;
}

// The values 2 and 25 lie just outside the accepted range, while "x" and "8.5" are not whole
// numbers.
TEST(AnalyzerRingSizes, ASizeOutsideThreeToTheLimitIsAUsageError) {
  TempDir dir;
  const std::string sheet = quoted(dir.write("sheet.extxyz", stoneWalesExtxyz()));
  for (const std::string value : {"2", "25", "x", "8.5", "''"}) {
    SCOPED_TRACE(value);
    const CliResult result = analyze(dir, sheet + " --ring-sizes " + value);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The quoted empty value reaches the program as an empty argument, so the message shows
    // nothing between its quotes.
    const std::string shown = value == "''" ? "" : value;
    EXPECT_EQ(result.err, "tarvelo-ring-percolation-analyze: --ring-sizes needs a whole number from 3 to 24, not '" +
                              shown + "'.\n");
  }
}

}  // namespace
}  // namespace tarvelo::test
