#pragma once

#include "tarvelo/structure/structure.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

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
  /// Periodic: per atom, wrapped into the cell (along the normal axis into the carbons' arc).
  std::vector<Vec3> fractional;
  std::array<PlanePoint, 3> axisShift{};    ///< periodic: the cell axes in the drawing plane
  std::array<PlanePoint, 4> cellOutline{};  ///< periodic: the cell's in-plane parallelogram at the sheet
  Cell cell;
  /// Periodic: axisShift is finite, so that a ring moved by no whole cell keeps its positions.
  bool finiteShifts = true;
};

/// The view of the frame; reads the carbon positions only (all atoms when there is no carbon).
SheetProjection sheetProjection(const Structure& frame);

/// The atom's position (wrapped into the cell when periodic) in the drawing plane; computed when
/// asked, which costs less than keeping it for every atom.
inline PlanePoint projectAtom(const SheetProjection& projection, const Structure& frame, std::int32_t atom) {
  const std::size_t a = static_cast<std::size_t>(atom);
  if (!projection.periodic) {
    const Vec3& r = frame.atoms[a].position;
    return {dot(r, projection.u), dot(r, projection.v)};
  }
  const Vec3& f = projection.fractional[a];
  const auto& [sa, sb, sc] = projection.axisShift;
  return {f.x * sa.x + f.y * sb.x + f.z * sc.x, f.x * sa.y + f.y * sb.y + f.z * sc.y};
}

/// The ring's atoms in the drawing plane, each the image nearest the previous one, the ring moved
/// as a whole so that its centre lies in the cell.
std::array<PlanePoint, 6> projectRing(const SheetProjection& projection, const Structure& frame,
                                      const std::array<std::int32_t, 6>& atoms);

/// True when projectRing gives exactly the atoms' own plane positions because the ring lies well
/// inside the cell along every wrapped axis (or the view is not periodic): a cheap test that lets
/// the many rings away from the cell's edges skip the unwrapping. False leaves it to projectRing.
inline bool ringStaysInPlace(const SheetProjection& projection, const std::array<std::int32_t, 6>& atoms) {
  if (!projection.periodic) return true;
  if (!projection.finiteShifts) return false;
  // Within [0.01, 0.99] and less than half a cell apart, each step between neighbours unwraps
  // to itself and the centre lies in the cell: projectRing moves no atom by a whole cell.
  // Without branches, all three axes at once; a NaN makes the sum NaN, which fails the test.
  Vec3 least = projection.fractional[static_cast<std::size_t>(atoms[0])];
  Vec3 most = least, sum = least;
  for (std::size_t k = 1; k < 6; ++k) {
    const Vec3& f = projection.fractional[static_cast<std::size_t>(atoms[k])];
    least = {f.x < least.x ? f.x : least.x, f.y < least.y ? f.y : least.y, f.z < least.z ? f.z : least.z};
    most = {f.x > most.x ? f.x : most.x, f.y > most.y ? f.y : most.y, f.z > most.z ? f.z : most.z};
    sum += f;
  }
  auto inside = [](double low, double high, double total) {
    return low >= 0.01 && high <= 0.99 && high - low <= 0.48 && total == total;
  };
  return (!projection.wraps[0] || inside(least.x, most.x, sum.x)) &&
         (!projection.wraps[1] || inside(least.y, most.y, sum.y)) &&
         (!projection.wraps[2] || inside(least.z, most.z, sum.z));
}

}  // namespace tarvelo::core
