/*
 * Computes atom positions for the four group kinds from carbon positions and a face or edge
 * normal, and answers small questions about group codes. The functions share no state: results
 * depend only on the arguments and the group_geometry constants. Where a group has a hydrogen, it
 * comes last in the returned array.
 */
#include "tarvelo/grapheneoxide/functional_group_geometry.hpp"

#include "tarvelo/grapheneoxide/substrate_sites.hpp"

#include <cmath>

namespace tarvelo::core {
namespace {

// n turned in the plane by the angle whose cosine and sine are given.
Vec3 turned(const Vec3& n, double c, double s) { return {c * n.x - s * n.y, s * n.x + c * n.y, 0.0}; }

}  // namespace

const char* functionalGroupName(std::uint8_t code) {
  switch (code) {
    case 0: return "epoxide";
    case 1: return "hydroxyl";
    case 2: return "carboxyl";
    case 3: return "carbonyl";
    default: return "?";
  }
}

bool isEdgeGroup(std::uint8_t code) { return code == 2 || code == 3; }

std::int32_t boundCarbonCount(std::uint8_t code) { return code == 0 ? 2 : 1; }

std::int32_t groupOxygenCount(std::uint8_t code) { return code == 2 ? 2 : 1; }

CarboxylOrientation mirrored(CarboxylOrientation orientation) {
  return orientation == CarboxylOrientation::A ? CarboxylOrientation::B : CarboxylOrientation::A;
}

std::array<Atom, 2> hydroxylAtoms(const Vec3& carbon, double face, double azimuth) {
  using namespace group_geometry;
  // The face sign flips both the oxygen height and the hydrogen rise: for face +1 the hydrogen
  // ends 1.48 + 0.98 × 0.33 ≈ 1.80 Å above the carbon, for −1 as far below it.
  const Vec3 oxygen{carbon.x, carbon.y, carbon.z + face * hydroxylHeight};
  const Vec3 hydrogen =
      oxygen + Vec3{hydroxylHydrogenOffset * std::cos(azimuth), hydroxylHydrogenOffset * std::sin(azimuth),
                    (face * hydroxylHydrogenRise) * hydroxylHydrogenTilt};
  return {Atom{8, oxygen}, Atom{1, hydrogen}};
}

Atom epoxideAtom(const Vec3& p1, const Vec3& p2, double face, bool periodicSheet, const Cell& cell) {
  using namespace group_geometry;
  Vec3 d{p2.x - p1.x, p2.y - p1.y, 0.0};
  if (periodicSheet) d = inPlaneMinimumImage(d, cell);
  const double halfLength = std::sqrt(d.x * d.x + d.y * d.y) / 2.0;
  // Pythagoras with a C–O length of 1.44 Å: a 1.42 Å bond gives q = 2.0736 − 0.5041 = 1.5695 and a
  // height of about 1.25 Å. Bonds longer than about 2.70 Å take the fixed 0.5 Å, so the root never
  // sees a negative q.
  const double q = epoxideBondSquared - halfLength * halfLength;
  const double height = q >= epoxideMinHeightSquared ? std::sqrt(q) : epoxideFallbackHeight;
  return Atom{8, {p1.x + d.x / 2.0, p1.y + d.y / 2.0, p1.z + face * height}};
}

Atom carbonylAtom(const Vec3& carbon, const Vec3& normal) {
  return Atom{8, carbon + group_geometry::carbonylLength * normal};
}

std::array<Atom, 4> carboxylAtoms(const Vec3& carbon, const Vec3& normal, CarboxylOrientation orientation) {
  using namespace group_geometry;
  // Orientation A turns the double-bonded oxygen by −60°, the hydroxyl oxygen by +60° and the
  // hydrogen by −14°; B is its mirror image.
  const double sign = orientation == CarboxylOrientation::A ? 1.0 : -1.0;
  // For the normal (1, 0, 0) and A, the double-bonded oxygen points along (0.5, −0.87, 0) and the
  // hydroxyl oxygen along (0.5, 0.87, 0). The bond lengths hold only for an in-plane normal of
  // unit length, since turned drops z.
  const Vec3 doubleDirection = turned(normal, cos60, -sign * sin60);
  const Vec3 hydroxylDirection = turned(normal, cos60, sign * sin60);
  const Vec3 hydrogenDirection = turned(normal, cos14, -sign * sin14);
  const Vec3 c = carbon + carboxylCarbonLength * normal;
  const Vec3 o = c + carboxylHydroxylOxygenLength * hydroxylDirection;
  return {Atom{6, c}, Atom{8, c + carboxylDoubleOxygenLength * doubleDirection}, Atom{8, o},
          Atom{1, o + carboxylHydrogenLength * hydrogenDirection}};
}

}  // namespace tarvelo::core
