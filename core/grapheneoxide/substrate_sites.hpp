#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/grapheneoxide/graphene_oxide_options.hpp"
#include "tarvelo/structure/atom_pair.hpp"
#include "tarvelo/structure/cell.hpp"
#include "tarvelo/structure/structure.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Graphene lattice constants, Å.
namespace graphene {
inline constexpr double latticeConstant = 2.46;            ///< |a1| = |a2|
inline constexpr double bondLength = 1.4202816622064793;  ///< 2.46/√3
inline constexpr double halfHeight = 2.130422493309719;   ///< 2.46·√3/2, y of a2
inline constexpr double bondCutoff = 1.7753520777580991;  ///< in-plane distances below it are bonds
inline constexpr double nearCutoff = 5.2;                 ///< in-plane distances below it are "nearby"
inline constexpr double vertexTolerance = 0.05;       ///< flake vertices closer in x and y are one atom
inline constexpr double edgeHydrogenDistance = 1.09;  ///< C–H of a capped edge carbon
/// Sheets above this many carbons are refused: a build takes about 0.5 kB per carbon.
inline constexpr std::int64_t maxSheetCarbons = 16'777'216;
/// Larger margins are refused: positions offset by them would lose sub-picometre precision.
inline constexpr double maxVacuum = 1e6;
}  // namespace graphene

/// A pristine substrate with the site data that group placement needs.
struct SubstrateSites {
  Structure structure;                            ///< carbons; for a sheet also its cell
  std::vector<std::vector<std::int32_t>> bonded;  ///< per atom, bonded atoms ascending
  std::vector<std::uint8_t> isEdge;               ///< per atom, 1 = edge carbon
  std::vector<Vec3> edgeNormal;                   ///< per atom, outward in-plane unit normal; 0 unless edge
  std::vector<AtomPair> basalBonds;               ///< bonds between two non-edge atoms, in bond order
  std::vector<std::vector<std::int32_t>> nearby;  ///< per atom, atoms within the near cut-off, ascending
  bool periodicSheet = false;                     ///< sheet (true) or nanoflake (false)
  std::int32_t basalCount = 0;                    ///< atoms with isEdge 0
  std::int32_t edgeCount = 0;                     ///< atoms with isEdge 1
};

/// max(vacuum, 1); NaN gives 1. Throws std::runtime_error above maxVacuum (including +inf).
TARVELO_CORE_EXPORT double effectiveVacuum(double vacuum);

/// Carbons of the substrate the options ask for, checked against the memory limit; throws when
/// the request is out of reach (std::runtime_error: more than maxSheetCarbons).
TARVELO_CORE_EXPORT std::int64_t substrateCarbonCount(const GrapheneOxideOptions& options);

/// The in-plane separation d (z untouched) reduced to the image used by the builder: first along
/// b, then along a (a must lie along x); each shift is the nearest integer, halves away from zero.
inline Vec3 inPlaneMinimumImage(Vec3 d, const Cell& cell) {
  // Both shifts are zero well inside half a cell; skipping the rounding there changes no bit.
  if (std::abs(d.y) < 0.49 * std::abs(cell.b.y) && std::abs(d.x) < 0.49 * std::abs(cell.a.x)) return d;
  const double t = std::round(d.y / cell.b.y);
  d.y -= t * cell.b.y;
  d.x -= t * cell.b.x;
  const double u = std::round(d.x / cell.a.x);
  d.x -= u * cell.a.x;
  return d;
}

/// Nanoflake centred on the origin (no cell) or periodic sheet, with its site data. Throws as
/// effectiveVacuum and substrateCarbonCount do.
TARVELO_CORE_EXPORT SubstrateSites buildSubstrateSites(const GrapheneOxideOptions& options);

/// The bare substrate: a boxed (optionally hydrogen-capped) nanoflake, or the sheet as built.
/// Throws as buildSubstrateSites does.
TARVELO_CORE_EXPORT Structure buildSubstrate(const GrapheneOxideOptions& options);

/// Moves the atoms to span an orthogonal, non-periodic box with margin v (Å) on all six sides.
/// Throws std::runtime_error for a v that is not finite.
TARVELO_CORE_EXPORT void centreInVacuumBox(Structure& structure, double v);

}  // namespace tarvelo::core
