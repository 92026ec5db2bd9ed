/*
 * Compares the JSON text written for hand-built reports with the exact text expected. Each report
 * goes through writeRingPercolationJson into a temporary file, which is read back as a string. Two
 * tests compare the whole output, so key order, spacing and line breaks are fixed by them; the
 * others search for a single field. No structure is analysed here, so the reports need only be as
 * consistent as the writer requires.
 */
#include "ring_percolation_json.hpp"

#include "captured_file.hpp"

#include <gtest/gtest.h>

namespace tarvelo::test {
using namespace tarvelo::core;
using namespace tarvelo::tools;
namespace {

using core::RingDomain;
using core::RingEntry;
using core::RingPercolationReport;

// The writer takes a FILE*, so the text has to pass through a real file; text() flushes and
// rewinds it before reading.
std::string json(const std::vector<RingPercolationReport>& reports) {
  CapturedFile out;
  writeRingPercolationJson(out.get(), reports);
  return out.text();
}

/// Three rings, two intact in one domain that percolates along b.
RingPercolationReport twoThirdsIntact() {
  RingPercolationReport report;
  // Neighbouring rings share two atoms, 2 and 3 or 6 and 7. The broken ring belongs to no domain
  // and carries -1, while the intact ones carry 0, the index of their domain.
  report.rings = {RingEntry{{0, 1, 2, 3, 4, 5}, true, 0}, RingEntry{{2, 3, 6, 7, 8, 9}, true, 0},
                  RingEntry{{6, 7, 10, 11, 12, 13}, false, -1}};
  report.domains = {RingDomain{{0, 1}, {false, true, false}}};
  report.intactFraction = 2.0 / 3.0;
  report.sp2Fraction = 0.5;
  report.largestDomain = 0;
  report.percolates = {false, true, false};
  // Differs from percolates along a, yet the expected JSON has no key for it.
  report.periodic = {true, true, false};
  return report;
}

// With no domains there is no largest one to look up, and its size must come out as 0.
TEST(RingPercolationJson, DefaultReport) {
  EXPECT_EQ(
      json({RingPercolationReport{}}),
      "[\n"
      "  {\"rings\": 0, \"intact_rings\": 0, \"intact_fraction\": 0, \"sp2_fraction\": 0, \"domains\": 0, "
      "\"largest_domain_rings\": 0, \"percolates_a\": false, \"percolates_b\": false, \"percolates_c\": "
      "false}\n"
      "]\n");
}

// Frames are separated by a comma and a line break, with no comma after the last. 2.0 / 3.0 is
// rounded to 0.6666666667, while 1.0 is written as a bare 1.
TEST(RingPercolationJson, TwoFramesWithFractions) {
  RingPercolationReport whole;
  whole.rings = {RingEntry{{0, 1, 2, 3, 4, 5}, true, 0}};
  whole.domains = {RingDomain{{0}, {true, true, true}}};
  whole.intactFraction = 1.0;
  whole.sp2Fraction = 1.0;
  whole.largestDomain = 0;
  whole.percolates = {true, true, true};
  EXPECT_EQ(
      json({twoThirdsIntact(), whole}),
      "[\n"
      "  {\"rings\": 3, \"intact_rings\": 2, \"intact_fraction\": 0.6666666667, \"sp2_fraction\": 0.5, "
      "\"domains\": 1, \"largest_domain_rings\": 2, \"percolates_a\": false, \"percolates_b\": true, "
      "\"percolates_c\": false},\n"
      "  {\"rings\": 1, \"intact_rings\": 1, \"intact_fraction\": 1, \"sp2_fraction\": 1, \"domains\": 1, "
      "\"largest_domain_rings\": 1, \"percolates_a\": true, \"percolates_b\": true, \"percolates_c\": true}\n"
      "]\n");
}

// Trailing zeros are dropped after rounding: 0.123456789049 becomes 0.1234567890 at ten digits and
// is written as 0.123456789. Very small values switch to an exponent.
TEST(RingPercolationJson, NumbersUseTenSignificantDigits) {
  RingPercolationReport report;
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},      {1.0, "1"}, {0.5, "0.5"}, {1.0 / 3.0, "0.3333333333"}, {0.123456789049, "0.123456789"},
      {1e-12, "1e-12"}};
  for (const auto& c : cases) {
    report.sp2Fraction = c.value;
    const std::string text = json({report});
    // The comma after the number makes the match exact: a value written with more digits would not
    // pass as its own prefix.
    EXPECT_NE(text.find(std::string("\"sp2_fraction\": ") + c.text + ","), std::string::npos) << text;
  }
}

TEST(RingPercolationJson, LargestDomainIsTheOneNamed) {
  RingPercolationReport report = twoThirdsIntact();
  // The new domain lists 5 rings although the report holds 3, so the expected 5 can only come from
  // the size of domain 1, not from domain 0 (2 rings) or the ring list.
  report.domains.push_back(RingDomain{{0, 1, 2, 3, 4}, {}});
  report.largestDomain = 1;
  EXPECT_NE(json({report}).find("\"largest_domain_rings\": 5,"), std::string::npos);
  // No frames still give a complete, empty JSON array.
  EXPECT_EQ(json({}), "[\n\n]\n");
}

}  // namespace
}  // namespace tarvelo::test
