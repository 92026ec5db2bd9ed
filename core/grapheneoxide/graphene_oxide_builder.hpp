#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/grapheneoxide/graphene_oxide_options.hpp"
#include "tarvelo/structure/structure.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace tarvelo::core {

/// Counts and shortfalls of one graphene-oxide build. Kind-indexed arrays use the
/// FunctionalGroupKind codes.
struct GrapheneOxideReport {
  std::int32_t substrateAtoms = 0;  ///< carbons of the bare substrate
  std::int32_t basalCarbons = 0;    ///< substrate carbons off the edge
  std::int32_t edgeCarbons = 0;     ///< substrate carbons on the edge
  std::array<std::int32_t, 4> placed{0, 0, 0, 0};     ///< groups per kind; a hydroxyl pair counts as two
  std::array<std::int32_t, 4> requested{0, 0, 0, 0};  ///< KindCoverage only, 0 otherwise
  std::int32_t functionalizedCarbons = 0;             ///< substrate carbons bound to a group
  std::int32_t carbonAtoms = 0;                       ///< in the result, including carboxyl carbons
  std::int32_t oxygenAtoms = 0;                       ///< in the result
  std::int32_t hydrogenAtoms = 0;                     ///< in the result, edge hydrogens included
  std::int32_t edgeHydrogens = 0;  ///< hydrogens capping free edge carbons
  double targetRatio = 0.0;        ///< effective C/O target in TargetRatio mode, 0 otherwise
  bool targetReached = true;       ///< false only when TargetRatio mode missed its target
  std::int32_t rimRequested = 0;   ///< OxygenBudget: rim groups
  std::int32_t rimPlaced = 0;      ///< OxygenBudget: rim groups placed
  std::int32_t basalRequested = 0;  ///< OxygenBudget: basal oxygens
  std::int32_t basalPlaced = 0;     ///< OxygenBudget: basal oxygens placed
  std::string warnings;  ///< sentences joined by single spaces; empty = none
};

/// A nanoflake or periodic sheet decorated with oxygen groups, labelled with the per-atom arrays
/// "edge", "go_group", "go_group_id" and "go_pair_id". Equal options give equal results. Shortfalls
/// are explained in the report's warnings; throws only for options that cannot be honoured at all
/// (std::runtime_error: an unknown placement mode, a substrate too large for memory, a vacuum
/// above graphene::maxVacuum).
///
/// How sites are tried. Each kind walks its shuffled site list (basal carbons, edge carbons or
/// basal bonds) from the front, past the sites already taken, and tries the free sites in turn.
/// - By default (`removeBlockedSites` false) a site whose trials all fail stays in the list, and a
///   call gives up after 32 such sites. On a large sheet the failed sites pile up at the front of
///   the lists, so a kind can be given up long before the sheet is full: the coverage reached
///   then falls short of the request, and more so the larger the sheet. This placement is kept
///   as it is so that structures built with a seed stay the same to the atom.
/// - With `removeBlockedSites` a site whose trials all fail leaves that kind's list for good (it
///   may still take another kind), and a call goes on until a group is placed or the list ends.
///   The requested coverage is then reached at any size whenever the sheet has room for it; when
///   sites truly run out the same warnings explain the shortfall. The random numbers are drawn in
///   the same order per site visited, so a seed still gives one structure, but not the default's.
TARVELO_CORE_EXPORT Structure buildGrapheneOxide(const GrapheneOxideOptions& options,
                                                 GrapheneOxideReport* report = nullptr);

/// (oxygen atoms, carbon atoms / oxygen atoms), the ratio 0 without oxygen.
TARVELO_CORE_EXPORT std::pair<std::int32_t, double> carbonOxygenRatio(const GrapheneOxideReport& report);

/// True when the structure holds "go_group" with one value per atom.
TARVELO_CORE_EXPORT bool hasGrapheneOxideLabels(const Structure& structure);

}  // namespace tarvelo::core
