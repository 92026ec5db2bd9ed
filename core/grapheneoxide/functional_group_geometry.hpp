#pragma once

#include "tarvelo/analysis/functional_group_kind.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/atom.hpp"
#include "tarvelo/structure/cell.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <array>
#include <cstdint>

namespace tarvelo::core {

/// Group geometry constants, Å and radians.
namespace group_geometry {
inline constexpr double hydroxylHeight = 1.48;                        ///< hydroxyl O above its carbon
inline constexpr double hydroxylHydrogenOffset = 0.9211999999999999;  ///< 0.98 × 0.94, in plane
inline constexpr double hydroxylHydrogenRise = 0.98;  ///< O–H length, of which hydroxylHydrogenTilt points along the normal
inline constexpr double hydroxylHydrogenTilt = 0.33;  ///< share of the O–H length along the normal
inline constexpr double epoxideBondSquared = 2.0736;  ///< 1.44²
inline constexpr double epoxideMinHeightSquared = 0.25;  ///< below this squared height over the bond, epoxideFallbackHeight
inline constexpr double epoxideFallbackHeight = 0.5;     ///< epoxide O over a bond too long for 1.44 Å C–O bonds
inline constexpr double carbonylLength = 1.23;           ///< C=O along the edge normal
inline constexpr double carboxylCarbonLength = 1.48;     ///< edge carbon to carboxyl carbon
inline constexpr double carboxylDoubleOxygenLength = 1.21;    ///< carboxyl C=O
inline constexpr double carboxylHydroxylOxygenLength = 1.34;  ///< carboxyl C–OH
inline constexpr double carboxylHydrogenLength = 0.98;        ///< carboxyl O–H
inline constexpr double cos60 = 0.5000000000000001;   ///< the carboxyl oxygens lie ±60° off the edge normal
inline constexpr double sin60 = 0.8660254037844386;   ///< sin 60°
inline constexpr double cos14 = 0.9702957262759965;   ///< the carboxyl hydrogen lies 14° off the edge normal
inline constexpr double sin14 = 0.24192189559966773;  ///< sin 14°
inline constexpr double azimuthStep = 2.0943951023931953;  ///< 2π/3
}  // namespace group_geometry

/// "epoxide", "hydroxyl", "carboxyl", "carbonyl"; "?" for any other code.
TARVELO_CORE_EXPORT const char* functionalGroupName(std::uint8_t code);
/// Carboxyl and carbonyl sit on edge carbons.
TARVELO_CORE_EXPORT bool isEdgeGroup(std::uint8_t code);
/// 2 for an epoxide, 1 otherwise.
TARVELO_CORE_EXPORT std::int32_t boundCarbonCount(std::uint8_t code);
/// 2 for a carboxyl, 1 otherwise.
TARVELO_CORE_EXPORT std::int32_t groupOxygenCount(std::uint8_t code);

/// The two mirror-image in-plane carboxyl orientations.
enum class CarboxylOrientation : std::uint8_t {
  A = 0,  ///< C=O turned −60°, C–OH +60° and O–H −14° from the edge normal
  B = 1,  ///< the mirror image of A
};

/// The other orientation.
TARVELO_CORE_EXPORT CarboxylOrientation mirrored(CarboxylOrientation orientation);

/// O above the carbon and H tilted away from the sheet; face +1 or −1, azimuth in radians from +x.
TARVELO_CORE_EXPORT std::array<Atom, 2> hydroxylAtoms(const Vec3& carbon, double face, double azimuth);

/// O above the midpoint of the bond p1–p2; on a periodic sheet the bond is taken through the
/// in-plane minimum image of the cell, so the oxygen sits next to p1.
TARVELO_CORE_EXPORT Atom epoxideAtom(const Vec3& p1, const Vec3& p2, double face, bool periodicSheet,
                                     const Cell& cell);

/// O along the carbon's outward edge normal.
TARVELO_CORE_EXPORT Atom carbonylAtom(const Vec3& carbon, const Vec3& normal);

/// C, O (double-bonded), O (hydroxyl), H in the plane of the flake.
TARVELO_CORE_EXPORT std::array<Atom, 4> carboxylAtoms(const Vec3& carbon, const Vec3& normal,
                                                      CarboxylOrientation orientation);

}  // namespace tarvelo::core
