/*
 * Condenses one frame's ring report into a flat summary, then lays out that summary and its
 * chemistry census as arrays of values and prints a single value as text. The arrays carry no
 * keys: a value belongs to the key at the same index in frame_summary.hpp, so a key and its value
 * must move together.
 */
#include "tarvelo/analysis/frame_summary.hpp"

#include <algorithm>
#include <cstdio>

namespace tarvelo::core {

FrameSummary summarizeFrame(const RingPercolationReport& report, std::size_t frame, std::size_t atoms) {
  FrameSummary summary;
  summary.frame = frame;
  summary.atoms = atoms;
  summary.rings = report.rings.size();
  summary.intactRings = static_cast<std::int32_t>(
      std::count_if(report.rings.begin(), report.rings.end(), [](const auto& ring) { return ring.intact; }));
  summary.intactFraction = report.intactFraction;
  summary.sp2Fraction = report.sp2Fraction;
  summary.domains = report.domains.size();
  // A negative index means there is no largest domain. It has to be tested before the cast, which
  // would turn -1 into a huge index and make at() throw.
  summary.largestDomainRings =
      report.largestDomain < 0
          ? 0
          : static_cast<std::int32_t>(
                report.domains.at(static_cast<std::size_t>(report.largestDomain)).rings.size());
  summary.percolates = report.percolates;
  summary.periodic = report.periodic;
  summary.chemistry = report.chemistry;
  return summary;
}

std::array<ReportValue, reportKeys.size()> reportValues(const FrameSummary& s) {
  return {static_cast<std::int64_t>(s.rings), std::int64_t{s.intactRings},       s.intactFraction,
          s.sp2Fraction,                      static_cast<std::int64_t>(s.domains), std::int64_t{s.largestDomainRings},
          s.percolates[0],                    s.percolates[1],                    s.percolates[2]};
}

std::array<ReportValue, chemistryKeys.size()> chemistryValues(const ChemistryCensus& c) {
  return {c.carbons,      c.spCarbons,           c.sp2Carbons,          c.sp3Carbons,     c.otherCarbons,
          c.epoxides,     c.hydroxyls,           c.carboxyls,           c.carbonyls,      c.unclassifiedOxygens,
          c.unclassifiedCarbons, c.oxygenToCarbon, c.hydrogenToCarbon, c.fragments, c.largestFragmentAtoms,
          c.h2o,          c.co,                  c.co2,                 c.h2,             c.o2};
}

std::string reportText(const ReportValue& value) {
  // Holds either number with its terminator: a signed 64-bit count takes at most 20 characters,
  // and %.10g at most 17, as in -1.234567891e-308.
  char text[32];
  if (const auto* count = std::get_if<std::int64_t>(&value))
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(*count));
  else if (const auto* fraction = std::get_if<double>(&value))
    std::snprintf(text, sizeof text, "%.10g", *fraction);
  else
    return std::get<bool>(value) ? "true" : "false";
  return text;
}

}  // namespace tarvelo::core
