/*
 * Builds the carbon frames and functional groups that the analysis tests share. Flakes are made by
 * laying hexagons side by side and merging their common corners; sheets are made by repeating a
 * small basis and setting a cell to match. The group helpers append atoms after the existing ones,
 * so carbon indices stay valid while groups are added.
 */
#include "analysis/fixtures.hpp"

#include <cmath>

namespace tarvelo::test {

using core::Atom;
using core::Structure;
using core::Vec3;

namespace {

// The square root is computed at run time as far as the standard is concerned, so other files
// should not call these fixtures from their own static initialisers, where this may still be zero.
const double rowStep = std::sqrt(3.0) * bondLength;

// Hexagons that share an edge compute the same corner with different rounding. The 1e-3 Å
// tolerance absorbs that and is far below the 1.42 Å between real neighbours.
int findOrAdd(Structure& s, const Vec3& p) {
  for (std::size_t k = 0; k < s.atoms.size(); ++k)
    if (core::norm(s.atoms[k].position - p) < 1e-3) return static_cast<int>(k);
  s.addAtom({6, p});
  return static_cast<int>(s.atoms.size()) - 1;
}

}  // namespace

Structure hexagonFlake(const std::vector<std::array<double, 2>>& centres) {
  Structure s;
  for (const auto& c : centres)
    for (int k = 0; k < 6; ++k) {
      // Atoms are numbered by centre, then by angle, so the first hexagon is 0..5 in order round
      // the ring. Naphthalene's 12 corners merge into 10 atoms.
      const double angle = (30.0 + 60.0 * k) * M_PI / 180.0;
      findOrAdd(s, {c[0] + bondLength * std::cos(angle), c[1] + bondLength * std::sin(angle), 0.0});
    }
  return s;
}

Structure benzene() { return hexagonFlake({{0.0, 0.0}}); }
Structure naphthalene() { return hexagonFlake({{0.0, 0.0}, {rowStep, 0.0}}); }
Structure anthracene() { return hexagonFlake({{0.0, 0.0}, {rowStep, 0.0}, {2 * rowStep, 0.0}}); }

Structure coronene() {
  std::vector<std::array<double, 2>> centres{{0.0, 0.0}};
  for (int k = 0; k < 6; ++k) {
    const double angle = 60.0 * k * M_PI / 180.0;
    centres.push_back({rowStep * std::cos(angle), rowStep * std::sin(angle)});
  }
  return hexagonFlake(centres);
}

void addRimHydrogens(Structure& flake) {
  const std::size_t n = flake.atoms.size();
  for (std::size_t a = 0; a < n; ++a) {
    if (flake.atoms[a].atomicNumber != 6) continue;
    std::vector<Vec3> near;
    for (std::size_t b = 0; b < n; ++b)
      if (b != a && flake.atoms[b].atomicNumber == 6 &&
          core::norm(flake.atoms[b].position - flake.atoms[a].position) < 1.6)
        near.push_back(flake.atoms[b].position);
    if (near.size() != 2) continue;
    const Vec3 p = flake.atoms[a].position;
    // Points from the midpoint of the two neighbours to the carbon, hence out of the flake.
    // Neighbours on a straight line through the carbon would give zero length and a division by
    // zero.
    const Vec3 out = p - 0.5 * (near[0] + near[1]);
    flake.addAtom({1, p + out * (1.09 / core::norm(out))});
  }
}

Structure rectangularGraphene(int repeatsA, int repeatsB, std::array<bool, 3> pbc) {
  const double d = bondLength;
  const double a = rowStep;
  const Vec3 basis[4] = {{0, 0, 0}, {a / 2, d / 2, 0}, {a / 2, 1.5 * d, 0}, {0, 2 * d, 0}};
  Structure s;
  for (int i = 0; i < repeatsA; ++i)
    for (int j = 0; j < repeatsB; ++j)
      for (const Vec3& p : basis) s.addAtom({6, p + Vec3{i * a, j * 3 * d, 0}});
  s.cell.a = {repeatsA * a, 0, 0};
  s.cell.b = {0, repeatsB * 3 * d, 0};
  s.cell.c = {0, 0, 20.0};
  s.cell.pbc = pbc;
  return s;
}

Structure primitiveGraphene(int repeatsA, int repeatsB, std::array<bool, 3> pbc) {
  const double d = bondLength;
  const Vec3 a1{rowStep, 0, 0};
  const Vec3 a2{rowStep / 2, 1.5 * d, 0};
  Structure s;
  for (int i = 0; i < repeatsA; ++i)
    for (int j = 0; j < repeatsB; ++j) {
      const Vec3 origin = a1 * static_cast<double>(i) + a2 * static_cast<double>(j);
      s.addAtom({6, origin});
      // The second atom lies exactly d from the first. Even and odd indices therefore form the two
      // sublattices, which the buckled sheet in the ring tests relies on.
      s.addAtom({6, origin + Vec3{rowStep / 2, d / 2, 0}});
    }
  s.cell.a = a1 * static_cast<double>(repeatsA);
  s.cell.b = a2 * static_cast<double>(repeatsB);
  s.cell.c = {0, 0, 20.0};
  s.cell.pbc = pbc;
  return s;
}

void addEpoxide(Structure& s, int carbon1, int carbon2, double side) {
  // Uses the stored positions, not the nearest image, so the two carbons must be bonded directly
  // and not across a cell boundary.
  const Vec3 mid = 0.5 * (s.atoms[static_cast<std::size_t>(carbon1)].position +
                          s.atoms[static_cast<std::size_t>(carbon2)].position);
  s.addAtom({8, mid + Vec3{0, 0, 1.2 * side}});
}

void addHydroxyl(Structure& s, int carbon, double side, Vec3 tilt) {
  const Vec3 c = s.atoms[static_cast<std::size_t>(carbon)].position;
  s.addAtom({8, c + tilt + Vec3{0, 0, 1.43 * side}});
  s.addAtom({1, c + tilt + Vec3{0, 0, 2.40 * side}});
}

void addCarbonyl(Structure& s, int carbon, double side) {
  s.addAtom({8, s.atoms[static_cast<std::size_t>(carbon)].position + Vec3{0, 0, 1.23 * side}});
}

void addCarboxyl(Structure& s, int carbon, double side) {
  const Vec3 cx = s.atoms[static_cast<std::size_t>(carbon)].position + Vec3{0, 0, 1.5 * side};
  s.addAtom({6, cx});
  s.addAtom({8, cx + Vec3{1.06, 0, 0.6 * side}});
  s.addAtom({8, cx + Vec3{-1.06, 0, 0.6 * side}});
  s.addAtom({1, cx + Vec3{-1.06, 0, 1.57 * side}});
}

Structure atomsOf(const std::vector<std::pair<int, Vec3>>& atoms) {
  Structure s;
  for (const auto& [z, p] : atoms) s.addAtom({z, p});
  return s;
}

}  // namespace tarvelo::test
