#pragma once

#include "tarvelo/picture/detail/carbon_networks.hpp"
#include "tarvelo/picture/detail/whole_number.hpp"
#include "tarvelo/structure/structure.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvelo::core::detail {

/// A point of the drawing plane, Å.
struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

/// How a frame is laid flat: seen along `normal`, with `u` to the right and `v` up.
struct SheetProjection {
  Vec3 u{1, 0, 0};
  Vec3 v{0, 1, 0};
  Vec3 normal{0, 0, 1};
  bool periodic = false;                           ///< positions wrap into the cell along the axes of `wraps`
  int normalAxis = -1;                             ///< periodic: the cell axis seen along; -1 otherwise
  std::array<bool, 3> wraps{false, false, false};  ///< periodic: pbc and not the normal axis
  std::array<Vec3, 3> reciprocal{};  ///< periodic: the rows of the inverse cell (Cartesian to fractional)
  bool normalWraps = false;          ///< periodic: pbc along the normal axis
  double normalStart = 0.0;  ///< periodic: where the carbons' arc along the normal axis starts (fractional)
  std::array<PlanePoint, 3> axisShift{};    ///< periodic: the cell axes in the drawing plane
  std::array<PlanePoint, 4> cellOutline{};  ///< periodic: the cell's in-plane parallelogram at the sheet
  Cell cell;
  /// Periodic: axisShift is finite, so that a ring moved by no whole cell keeps its positions.
  bool finiteShifts = true;
  /// How far the carbons (all atoms without carbon) extend along the normal, Å: a sheet's roughness.
  double normalExtent = 0.0;
};

/// The view of the frame; reads the carbon positions only (all atoms when there is no carbon).
SheetProjection sheetProjection(const Structure& frame);
/// The same, a periodic frame seen along the cell axis along which its thickest carbon network is
/// thinnest (made whole, a network's extent does not depend on where the cell's faces cut it).
SheetProjection sheetProjection(const Structure& frame, const CarbonNetworks& networks);

/// Eigenvectors of a symmetric 3×3 matrix (unit vectors), by ascending eigenvalue.
std::array<Vec3, 3> symmetricEigenvectors(const std::array<std::array<double, 3>, 3>& matrix);

/// Periodic: the atom's fractional coordinates, wrapped into the cell along the axes of `wraps`
/// and, when the normal axis is periodic, into the carbons' arc along it.
inline Vec3 wrappedFractional(const SheetProjection& projection, const Structure& frame, std::int32_t atom) {
  const Vec3& r = frame.atoms[static_cast<std::size_t>(atom)].position;
  double c[3] = {dot(projection.reciprocal[0], r), dot(projection.reciprocal[1], r),
                 dot(projection.reciprocal[2], r)};
  for (std::size_t k = 0; k < 3; ++k)
    if (projection.wraps[k]) c[k] -= floorInline(c[k]);
  if (projection.normalWraps) {
    const double start = projection.normalStart;
    double& x = c[static_cast<std::size_t>(projection.normalAxis)];
    x = start + (x - start - floorInline(x - start));
  }
  return {c[0], c[1], c[2]};
}

/// Periodic: the drawing-plane point of wrapped fractional coordinates.
inline PlanePoint planePoint(const SheetProjection& projection, const Vec3& f) {
  const auto& [sa, sb, sc] = projection.axisShift;
  return {f.x * sa.x + f.y * sb.x + f.z * sc.x, f.x * sa.y + f.y * sb.y + f.z * sc.y};
}

/// An atom as the drawing needs it: its position in the drawing plane, and (periodic) in which of
/// five stretches of the cell it lies along each wrapped axis, for ringStaysInPlace.
struct PlacedAtom {
  PlanePoint point;
  /// Six bits per cell axis k from bit 6k: bit b < 5 for the b-th fifth of [1e-6, 1 - 1e-6] holding
  /// the fractional coordinate, bit 5 for a value outside it or NaN; no bit for an axis that does
  /// not wrap.
  std::uint32_t stretches = 0;
};

inline PlacedAtom placeAtom(const SheetProjection& projection, const Structure& frame, std::int32_t atom) {
  if (!projection.periodic) {
    const Vec3& r = frame.atoms[static_cast<std::size_t>(atom)].position;
    return {{dot(r, projection.u), dot(r, projection.v)}, 0};
  }
  const Vec3 f = wrappedFractional(projection, frame, atom);
  PlacedAtom placed{planePoint(projection, f), 0};
  const double c[3] = {f.x, f.y, f.z};
  constexpr double low = 1e-6, high = 1.0 - 1e-6;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!projection.wraps[k]) continue;
    unsigned bit = 5;
    if (c[k] >= low && c[k] <= high)
      bit = std::min(4u, static_cast<unsigned>((c[k] - low) * (5.0 / (high - low))));
    placed.stretches |= 1u << (bit + 6 * k);
  }
  return placed;
}

/// The atom's position (wrapped into the cell when periodic) in the drawing plane.
inline PlanePoint projectAtom(const SheetProjection& projection, const Structure& frame, std::int32_t atom) {
  return placeAtom(projection, frame, atom).point;
}

/// The ring's atoms in the drawing plane, each the image nearest the previous one, the ring moved
/// as a whole so that its centre lies in the cell.
std::array<PlanePoint, 6> projectRing(const SheetProjection& projection, const Structure& frame,
                                      const std::array<std::int32_t, 6>& atoms);

/// The most atoms of a cycle projectCycle takes.
inline constexpr std::size_t maxCycleAtoms = 32;

/// The same for a cycle of up to maxCycleAtoms atoms; throws std::runtime_error for a longer one.
std::vector<PlanePoint> projectCycle(const SheetProjection& projection, const Structure& frame,
                                     std::span<const std::int32_t> atoms);

/// True when projectRing gives exactly the atoms' own plane positions, told from the stretches of
/// the ring's six atoms (placeAtom) or-ed together: the ring lies inside the cell along every
/// wrapped axis (or the view is not periodic). A cheap test that lets the rings away from the
/// cell's edges skip the unwrapping; false leaves it to projectRing.
inline bool ringStaysInPlace(const SheetProjection& projection, std::uint32_t stretches) {
  if (!projection.periodic) return true;
  if (!projection.finiteShifts) return false;
  // Inside [1e-6, 1 - 1e-6] and in one fifth or two neighbouring ones (at most 0.4 apart), each
  // step between neighbours unwraps to itself and the centre lies in the cell: projectRing moves
  // no atom by a whole cell. Allowed per axis: no bit (the axis does not wrap), one bit of 0 to 4,
  // or two neighbouring ones.
  constexpr std::uint64_t allowed = 1ull << 0 | 1ull << 1 | 1ull << 2 | 1ull << 4 | 1ull << 8 | 1ull << 16 |
                                    1ull << 3 | 1ull << 6 | 1ull << 12 | 1ull << 24;
  for (unsigned k = 0; k < 3; ++k)
    if (((allowed >> ((stretches >> (6 * k)) & 63u)) & 1u) == 0) return false;
  return true;
}

}  // namespace tarvelo::core::detail
