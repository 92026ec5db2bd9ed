#pragma once

#include "tarvelo/structure/structure.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::test {

inline constexpr double bondLength = 1.42;  // C–C, Å

/// Polyaromatic carbon skeleton (no hydrogens) from hexagon centres of the honeycomb, in the xy plane.
/// Hexagons have vertices at angles 30° + 60°k; neighbouring centres are sqrt(3)·1.42 Å apart.
core::Structure hexagonFlake(const std::vector<std::array<double, 2>>& centres);
core::Structure benzene();
core::Structure naphthalene();
core::Structure anthracene();
core::Structure coronene();
/// Adds a hydrogen 1.09 Å outwards on every carbon with exactly two carbon neighbours.
void addRimHydrogens(core::Structure& flake);

/// Graphene from the 4-atom rectangular cell (a = sqrt(3)·d along x, b = 3d along y), repeated;
/// c = 20 Å along z. The sheet lies in z = 0.
core::Structure rectangularGraphene(int repeatsA, int repeatsB, std::array<bool, 3> pbc);
/// Graphene from the 2-atom primitive cell (a along x, b at 60°), repeated.
core::Structure primitiveGraphene(int repeatsA, int repeatsB, std::array<bool, 3> pbc);

/// Group placement on a sheet carbon (or C–C bond) of a structure lying in z = 0; side is +1 or -1.
void addEpoxide(core::Structure& s, int carbon1, int carbon2, double side = 1.0);
/// tilt moves the oxygen and hydrogen sideways (keeps hydroxyls on neighbouring carbons apart).
void addHydroxyl(core::Structure& s, int carbon, double side = 1.0, core::Vec3 tilt = {});
void addCarbonyl(core::Structure& s, int carbon, double side = 1.0);
/// A carboxyl carbon above the carbon with a doubly bonded oxygen and a hydroxyl oxygen.
void addCarboxyl(core::Structure& s, int carbon, double side = 1.0);

core::Structure atomsOf(const std::vector<std::pair<int, core::Vec3>>& atoms);

}  // namespace tarvelo::test
