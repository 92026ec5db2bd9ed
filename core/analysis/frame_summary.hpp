#pragma once

// One analysed frame as every output sees it: the analyzer's JSON and CSV reports, the course
// chart, the Python results and their tables. The report's keys are named here, once.

#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/core_export.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvelo::core {

/// The numbers the report prints for one frame, with the frame's place in its file.
struct FrameSummary {
  std::size_t frame = 0;                                ///< index of the frame in the file, from 0
  std::size_t atoms = 0;                                ///< atoms of the frame
  std::size_t rings = 0;                                ///< six-membered carbon rings
  std::int32_t intactRings = 0;                         ///< rings with no carbon in a functional group
  double intactFraction = 0.0;                          ///< intactRings / rings; 0 without rings
  double sp2Fraction = 0.0;                             ///< carbons in no group / carbons; 0 without carbon
  std::size_t domains = 0;                              ///< sets of intact rings sharing atoms
  std::int32_t largestDomainRings = 0;                  ///< rings of the largest domain; 0 without domains
  std::array<bool, 3> percolates{false, false, false};  ///< some domain reaches its image along a, b, c
  std::array<bool, 3> periodic{false, false, false};    ///< the frame's pbc flags, as analysed
  std::vector<std::int64_t> ringSizeCounts;             ///< shortest-path rings of sizes 3, 4, ...; empty = not asked for
  std::vector<std::int64_t> defectCounts;               ///< defects by RingDefectKind code - 1; empty = not asked for
  std::optional<std::int64_t> timestep;                 ///< the frame's timestep, where its file gives one
  std::optional<double> time;                           ///< the frame's time, where its file gives one
  std::optional<ChemistryCensus> chemistry;             ///< the chemistry census, when asked for
};

/// The summary of one frame's report; `frame` and `atoms` are stored as given. The ring sizes,
/// defects, timestep and time are left unset for the caller to fill in. Throws std::out_of_range
/// when the report's largestDomain is not one of its domains.
TARVELO_CORE_EXPORT FrameSummary summarizeFrame(const RingPercolationReport& report, std::size_t frame,
                                                std::size_t atoms = 0);

/// The report's keys, in the report's order.
inline constexpr std::array<std::string_view, 9> reportKeys{
    "rings",   "intact_rings",         "intact_fraction", "sp2_fraction", "domains",
    "largest_domain_rings", "percolates_a", "percolates_b",    "percolates_c"};

/// The key of the ring statistics, after reportKeys when they were asked for.
inline constexpr std::string_view ringSizeCountsKey = "ring_size_counts";
// The defects' keys, after the ring statistics, are ringDefectKeys (ring_defects.hpp).

/// The keys of the chemistry census, after the ring statistics when it was asked for.
inline constexpr std::array<std::string_view, 20> chemistryKeys{
    "carbons",          "sp_carbons",         "sp2_carbons", "sp3_carbons",           "other_carbons",
    "epoxides",         "hydroxyls",          "carboxyls",   "carbonyls",             "unclassified_oxygens",
    "unclassified_carbons", "oxygen_to_carbon", "hydrogen_to_carbon", "fragments", "largest_fragment_atoms",
    "h2o",              "co",                 "co2",         "h2",                    "o2"};

/// A value of the report: a count, a fraction or a flag.
using ReportValue = std::variant<std::int64_t, double, bool>;

/// The frame's values under reportKeys, in the same order.
TARVELO_CORE_EXPORT std::array<ReportValue, reportKeys.size()> reportValues(const FrameSummary& summary);

/// The census's values under chemistryKeys, in the same order.
TARVELO_CORE_EXPORT std::array<ReportValue, chemistryKeys.size()> chemistryValues(const ChemistryCensus& census);

/// A value as the report prints it: a count in decimal, a fraction with up to ten significant
/// digits (printf's %.10g), a flag as "true" or "false".
TARVELO_CORE_EXPORT std::string reportText(const ReportValue& value);

}  // namespace tarvelo::core
