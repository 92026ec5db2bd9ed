#pragma once

#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/core_export.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvelo::core {

/// The point defects of a carbon sheet told apart by their rings; the codes are those of the
/// per-atom "defect" column, 0 meaning none.
enum class RingDefectKind : std::uint8_t {
  StoneWales = 1,       ///< 5-7-7-5: one bond turned by 90°
  Divacancy585 = 2,     ///< two neighbouring carbons missing, an octagon between two pentagons
  Divacancy555777 = 3,  ///< the same vacancy turned into three pentagons and three heptagons
  Vacancy59 = 4,        ///< one carbon missing, two of its neighbours bonded: a pentagon and a nonagon
};

/// The number of kinds of RingDefectKind.
inline constexpr std::size_t ringDefectKinds = 4;

/// The report's key of each kind's count, by code - 1.
inline constexpr std::array<std::string_view, ringDefectKinds> ringDefectKeys{
    "stone_wales", "divacancies_585", "divacancies_555777", "vacancies_59"};

/// Each kind's name, by code - 1, as legends write it.
inline constexpr std::array<std::string_view, ringDefectKinds> ringDefectNames{
    "Stone-Wales defect", "5-8-5 divacancy", "555-777 divacancy", "5-9 vacancy"};

/// Each kind's short name, by code - 1, as a label on a picture writes it.
inline constexpr std::array<std::string_view, ringDefectKinds> ringDefectLabels{"SW", "5-8-5", "555-777", "5-9"};

/// One defect: its kind and its rings (indices into the RingStatistics), in the order the pattern
/// names them (heptagons before pentagons; the octagon or nonagon first).
struct RingDefect {
  RingDefectKind kind = RingDefectKind::StoneWales;  ///< which defect
  std::vector<std::int32_t> rings;                   ///< indices into the RingStatistics' rings
};

/// The defects of one network.
struct RingDefects {
  std::array<std::int64_t, ringDefectKinds> counts{};  ///< defects of each kind, by code - 1
  std::vector<RingDefect> defects;                    ///< by kind code, then by first ring
};

/// The defects among the rings, recognised from how the rings share bonds (two rings share a bond
/// when both run along it, the same image of it):
/// - Stone-Wales: two heptagons sharing one bond and two pentagons, each sharing a bond with both;
/// - 5-8-5 divacancy: an octagon sharing two opposite bonds with two pentagons;
/// - 555-777 divacancy: three heptagons sharing the three bonds of one carbon, and three pentagons,
///   each holding the far end of one of those bonds and sharing a bond with both heptagons there;
/// - 5-9 vacancy: a pentagon sharing a bond with a nonagon.
/// Each ring is in at most one defect: the patterns are matched 555-777 first, then Stone-Wales,
/// 5-8-5 and 5-9, each over its first ring in ring order, the partners taken in ring order too. A
/// defect whose rings are larger than rings.maxSize is not seen (a 5-9 needs 9, a 5-8-5 8).
TARVELO_CORE_EXPORT RingDefects findRingDefects(const RingStatistics& rings);

/// Per atom (atomCount of them) the code of the defect whose rings hold it, 0 for none; an atom in
/// the rings of two defects takes the earlier one's. Throws std::runtime_error when a ring names an
/// atom outside atomCount.
TARVELO_CORE_EXPORT std::vector<std::uint8_t> ringDefectAtoms(const RingDefects& defects,
                                                              const RingStatistics& rings,
                                                              std::size_t atomCount);

}  // namespace tarvelo::core
