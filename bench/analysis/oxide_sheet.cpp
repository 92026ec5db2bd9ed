/*
 * Makes reproducible graphene-oxide frames for the benchmarks in two ways. The first lays out the
 * carbons by index arithmetic, so that bonded neighbours follow from an atom's index, and then
 * walks over them once, adding groups and blocking the surroundings of each. The second takes a
 * sheet from the library's builder, cuts holes, limits the atom count, displaces the atoms and
 * shuffles them. Both depend on the order of their random draws: an added or moved draw changes
 * the frame that a seed gives.
 */
#include "analysis/oxide_sheet.hpp"

#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace tarvelo::bench {

using core::Structure;
using core::Vec3;

core::Structure oxideSheet(std::int64_t atomCount, double groupShare, std::uint64_t seed) {
  const double d = 1.42;
  const double a = std::sqrt(3.0) * d;
  // About 1 + 1.5·share atoms per carbon once the groups are on.
  const double carbons = static_cast<double>(atomCount) / (1.0 + 1.5 * groupShare);
  // A cell of four carbons measures a by 3d, so this choice makes the sheet roughly square. For
  // 10000 atoms and share 0.1, about 8696 carbons are wanted: nx = 61, ny = 36, which gives 8784.
  // At least two cells remain each way.
  const auto nx =
      static_cast<std::int64_t>(std::max(2.0, std::round(std::sqrt(carbons / 4.0 * (3.0 * d) / a))));
  const auto ny =
      static_cast<std::int64_t>(std::max(2.0, std::round(carbons / 4.0 / static_cast<double>(nx))));
  const std::array<Vec3, 4> basis{{{0, 0, 0}, {a / 2, d / 2, 0}, {a / 2, 1.5 * d, 0}, {0, 2 * d, 0}}};

  Structure s;
  s.atoms.reserve(static_cast<std::size_t>(static_cast<double>(nx * ny * 4) * (1.0 + 1.5 * groupShare)) + 16);
  // Index of basis atom k in cell (i, j), wrapped around the sheet: i = -1 with nx = 61 becomes
  // 60. The layout must match the order in which the loops below append the carbons.
  auto index = [&](std::int64_t i, std::int64_t j, int k) {
    i = (i % nx + nx) % nx;
    j = (j % ny + ny) % ny;
    return static_cast<std::int32_t>((i * ny + j) * 4 + k);
  };
  for (std::int64_t i = 0; i < nx; ++i)
    for (std::int64_t j = 0; j < ny; ++j)
      for (const Vec3& p : basis)
        s.atoms.push_back({6, p + Vec3{static_cast<double>(i) * a, static_cast<double>(j) * 3 * d, 0}});
  s.cell = {{static_cast<double>(nx) * a, 0, 0},
            {0, static_cast<double>(ny) * 3 * d, 0},
            {0, 0, 20.0},
            {true, true, false}};

  // The three bonded carbons of carbon c, found by undoing index(): with ny = 36, c = 150 is basis
  // atom 2 of cell (1, 1). Valid for carbons only, not for the group atoms appended later.
  auto neighbours = [&](std::int32_t c) -> std::array<std::int32_t, 3> {
    const std::int64_t cellIndex = c / 4;
    const std::int64_t i = cellIndex / ny, j = cellIndex % ny;
    switch (c % 4) {
      case 0: return {index(i, j, 1), index(i - 1, j, 1), index(i, j - 1, 3)};
      case 1: return {index(i, j, 0), index(i, j, 2), index(i + 1, j, 0)};
      case 2: return {index(i, j, 1), index(i, j, 3), index(i + 1, j, 3)};
      default: return {index(i, j, 2), index(i - 1, j, 2), index(i, j + 1, 0)};
    }
  };

  // A linear congruential generator; the unsigned product wraps modulo 2^64. The top 53 bits
  // scaled by 2^-53 give a double in [0, 1).
  std::uint64_t state = seed * 2862933555777941757ull + 3037000493ull;
  auto uniform = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
  };
  // Taken before any group is added, so the loop below never visits the oxygens and hydrogens it
  // appends.
  const auto carbonCount = static_cast<std::int32_t>(s.atoms.size());
  std::vector<bool> blocked(static_cast<std::size_t>(carbonCount), false);
  auto block = [&](std::int32_t c) {
    blocked[static_cast<std::size_t>(c)] = true;
    for (std::int32_t n : neighbours(c)) blocked[static_cast<std::size_t>(n)] = true;
  };
  for (std::int32_t c = 0; c < carbonCount; ++c) {
    // A blocked carbon draws no number, because the test stops at its first half.
    if (blocked[static_cast<std::size_t>(c)] || uniform() >= groupShare) continue;
    const double side = uniform() < 0.5 ? 1.0 : -1.0;
    // A copy, not a reference: push_back may move the atoms to new storage.
    const Vec3 p = s.atoms[static_cast<std::size_t>(c)].position;
    // A hydroxyl, with the oxygen 1.43 from the carbon and the hydrogen 0.97 beyond it; otherwise
    // an epoxide bridging two carbons.
    if (uniform() < 0.5) {
      s.atoms.push_back({8, p + Vec3{0, 0, 1.43 * side}});
      s.atoms.push_back({1, p + Vec3{0, 0, 2.40 * side}});
      block(c);
    } else {
      const std::int32_t partner = neighbours(c)[static_cast<std::size_t>(uniform() * 3.0) % 3];
      // The partner may be blocked by an earlier group although c is free. Then c stays bare, and
      // a later carbon may still use it.
      if (blocked[static_cast<std::size_t>(partner)]) continue;
      // Midpoint of the bond through the periodic boundary when the partner sits across it.
      Vec3 q = s.atoms[static_cast<std::size_t>(partner)].position;
      // If p is at x = 0 and q near the far edge, f.x is close to 1 and rounds to 1, so q moves
      // back by one cell length to lie beside p.
      const Vec3 f = s.cell.cartesianToFractional(q - p);
      q = q - s.cell.fractionalToCartesian({std::round(f.x), std::round(f.y), 0.0});
      // Half a bond (0.71) sideways and 1.2 up put the oxygen about 1.39 from both carbons.
      s.atoms.push_back({8, 0.5 * (p + q) + Vec3{0, 0, 1.2 * side}});
      block(c);
      block(partner);
    }
  }
  return s;
}

void shuffleAtoms(core::Structure& structure, std::uint64_t seed) {
  // Each index appears once, so the shuffled list is a permutation and no atom is lost or doubled.
  std::vector<std::size_t> order(structure.atoms.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::mt19937_64 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  structure.reorderAtoms(order);
}

core::Structure annealedOxideSheet() {
  core::GrapheneOxideOptions options;
  options.rectangularCell = true;
  options.repeatsA = 64;
  options.repeatsB = 41;
  options.placementMode = core::PlacementMode::TargetRatio;
  options.ratioWeights = {0.45, 0.35, 0.1, 0.1};
  options.targetRatio = 3.0;
  options.bothFaces = true;
  options.seed = 11;
  Structure s = core::buildGrapheneOxide(options);
  // Holes, as annealing opens them: every atom within a few ångström of a few centres goes.
  const std::array<std::array<double, 3>, 4> holes{
      {{0.2, 0.3, 7.0}, {0.7, 0.2, 5.0}, {0.4, 0.75, 9.0}, {0.85, 0.8, 4.0}}};
  std::vector<core::Atom> kept;
  for (const core::Atom& atom : s.atoms) {
    bool inHole = false;
    for (const auto& h : holes) {
      // Each hole is a fractional centre and a radius. The height is ignored, so groups on both
      // faces go too. The distance takes no periodic image, so a hole reaching over the edge would
      // not continue on the other side.
      const Vec3 centre = s.cell.fractionalToCartesian({h[0], h[1], 0.0});
      const double dx = atom.position.x - centre.x, dy = atom.position.y - centre.y;
      inHole = inHole || dx * dx + dy * dy < h[2] * h[2];
    }
    if (!inHole) kept.push_back(atom);
  }
  Structure sheet;
  sheet.cell = s.cell;
  // The minimum matters: resize alone would pad a shorter list with default atoms. A longer one
  // loses its last atoms.
  kept.resize(std::min<std::size_t>(kept.size(), 15012));
  std::mt19937_64 random(3);
  std::normal_distribution<double> jitter(0.0, 0.04);
  for (core::Atom atom : kept) {
    // Braces evaluate from left to right, which fixes the draws to the order x, y, z.
    atom.position += Vec3{jitter(random), jitter(random), jitter(random)};
    sheet.addAtom(atom);
  }
  shuffleAtoms(sheet, 17);
  return sheet;
}

}  // namespace tarvelo::bench
