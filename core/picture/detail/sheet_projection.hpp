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
  std::vector<PlanePoint> plane;            ///< per atom, its (wrapped) position in the drawing plane
  std::array<PlanePoint, 3> axisShift{};    ///< periodic: the cell axes in the drawing plane
  std::array<PlanePoint, 4> cellOutline{};  ///< periodic: the cell's in-plane parallelogram at the sheet
  Cell cell;
};

/// The view of the frame; reads the carbon positions only (all atoms when there is no carbon).
SheetProjection sheetProjection(const Structure& frame);

/// The atom's position (wrapped into the cell when periodic) in the drawing plane.
PlanePoint projectAtom(const SheetProjection& projection, const Structure& frame, std::int32_t atom);

/// The ring's atoms in the drawing plane, each the image nearest the previous one, the ring moved
/// as a whole so that its centre lies in the cell.
std::array<PlanePoint, 6> projectRing(const SheetProjection& projection, const Structure& frame,
                                      const std::array<std::int32_t, 6>& atoms);

}  // namespace tarvelo::core
