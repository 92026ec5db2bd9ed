#pragma once

#include "tarvelo/core_export.hpp"

#include <array>
#include <cstdint>

namespace tarvelo::core {

/// How the builder decides how many groups of which kind are wanted.
enum class PlacementMode : std::uint8_t {
  KindCoverage = 0,  ///< a coverage per kind (kindCoverage)
  TargetRatio = 1,   ///< groups drawn by weight until a C/O ratio is reached (targetRatio, ratioWeights)
  OxygenBudget = 2,  ///< rim groups per edge carbon and basal oxygens per basal carbon (rimCoverage, basalCoverage)
};

/// The one input record of the substrate and graphene-oxide builders. Kind-indexed arrays use the
/// FunctionalGroupKind codes: epoxide, hydroxyl, carboxyl, carbonyl.
struct GrapheneOxideOptions {
  bool nanoflake = false;         ///< true: nanoflake; false: periodic sheet
  double vacuum = 10.0;           ///< vacuum margin, Å; below 1 (or NaN) counts as 1
  bool rectangularCell = false;   ///< sheet: 4-atom orthogonal cell instead of the primitive one
  std::int32_t repeatsA = 1;      ///< sheet: repetitions along a1; below 1 counts as 1
  std::int32_t repeatsB = 1;      ///< sheet: repetitions along a2; below 1 counts as 1
  std::int32_t flakeIndex = 2;    ///< nanoflake: index m, clamped to 1..12
  bool hydrogenateEdges = false;  ///< nanoflake: cap free edge carbons with hydrogen
  PlacementMode placementMode = PlacementMode::KindCoverage;  ///< how many groups of which kind
  std::array<double, 4> kindCoverage{0.0, 0.0, 0.0, 0.0};  ///< KindCoverage: per kind, [0, 1]
  std::array<double, 4> ratioWeights{0.0, 0.0, 0.0, 0.0};  ///< TargetRatio: odds per kind; <= 0 = kind unused
  double targetRatio = 2.0;         ///< TargetRatio: wanted C/O; below 0.05 (or NaN) counts as 0.05
  double basalOxygenShare = 0.5;    ///< TargetRatio: wanted share of oxygens on the basal plane, [0, 1]
  double basalCoverage = 0.0;       ///< OxygenBudget: basal oxygens per basal carbon, [0, 0.5]
  double rimCoverage = 0.0;         ///< OxygenBudget: rim groups per edge carbon; <= 0 = none, above 1 = 1
  double rimCarboxylShare = 0.5;    ///< OxygenBudget: share of rim oxygens in carboxyls, [0, 1]
  double basalHydroxylShare = 0.5;  ///< OxygenBudget: share of basal oxygens in hydroxyls, [0, 1]
  std::uint32_t seed = 0;           ///< seed of the random source
  bool bothFaces = false;           ///< basal groups may go on either face
  bool hydroxylPairs = false;       ///< hydroxyls come as pairs on a basal bond, one per face
  bool removeBlockedSites = false;  ///< a site where a kind failed leaves that kind's list for good
};

/// Throws std::runtime_error for a value the builder would only clamp or ignore although it cannot
/// be meant: a vacuum margin that is negative or not a number, fewer than one repeat, a coverage
/// or share that is not a number or outside its range, a target ratio or weight or rim coverage
/// that is not a number. The builder itself keeps clamping; callers that take options from users
/// check them first.
TARVELO_CORE_EXPORT void checkGrapheneOxideOptions(const GrapheneOxideOptions& options);

}  // namespace tarvelo::core
