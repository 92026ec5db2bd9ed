#include "tarvelo/analysis/detail/image_components.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace tarvelo::test {
namespace {

using core::LatticeShift;

struct Bond {
  std::int32_t a, b;
  LatticeShift shift;  ///< b's image bonded to a
};

/// Components and the axes along which each reaches its own image, worked out plainly: atoms are
/// placed by a walk over the bonds, and a bond that disagrees with the places marks the axes.
struct Plain {
  std::vector<std::int32_t> component;
  std::vector<std::array<bool, 3>> flags;  ///< per component
};

Plain plainComponents(std::int32_t atoms, const std::vector<Bond>& bonds) {
  std::vector<std::vector<std::pair<std::int32_t, LatticeShift>>> next(static_cast<std::size_t>(atoms));
  for (const Bond& bond : bonds) {
    next[static_cast<std::size_t>(bond.a)].push_back({bond.b, bond.shift});
    next[static_cast<std::size_t>(bond.b)].push_back({bond.a, -bond.shift});
  }
  Plain plain{std::vector<std::int32_t>(static_cast<std::size_t>(atoms), -1), {}};
  std::vector<LatticeShift> place(static_cast<std::size_t>(atoms));
  for (std::int32_t start = 0; start < atoms; ++start) {
    if (plain.component[static_cast<std::size_t>(start)] != -1) continue;
    const auto c = static_cast<std::int32_t>(plain.flags.size());
    plain.flags.push_back({false, false, false});
    std::vector<std::int32_t> stack{start};
    plain.component[static_cast<std::size_t>(start)] = c;
    while (!stack.empty()) {
      const std::int32_t a = stack.back();
      stack.pop_back();
      for (const auto& [b, shift] : next[static_cast<std::size_t>(a)]) {
        const LatticeShift there = place[static_cast<std::size_t>(a)] + shift;
        if (plain.component[static_cast<std::size_t>(b)] == -1) {
          plain.component[static_cast<std::size_t>(b)] = c;
          place[static_cast<std::size_t>(b)] = there;
          stack.push_back(b);
          continue;
        }
        const LatticeShift& known = place[static_cast<std::size_t>(b)];
        auto& f = plain.flags[static_cast<std::size_t>(c)];
        f[0] = f[0] || known.na != there.na;
        f[1] = f[1] || known.nb != there.nb;
        f[2] = f[2] || known.nc != there.nc;
      }
    }
  }
  return plain;
}

template <class Offset>
void expectPlainResult(std::int32_t atoms, const std::vector<Bond>& bonds) {
  core::detail::ImageComponents<Offset> forest(static_cast<std::size_t>(atoms), 1);
  for (const Bond& bond : bonds) forest.join(bond.a, bond.b, bond.shift);
  const Plain plain = plainComponents(atoms, bonds);
  std::map<std::int32_t, std::int32_t> componentOfRoot;
  for (std::int32_t a = 0; a < atoms; ++a) {
    const std::int32_t root = forest.root(a);
    const auto [it, fresh] = componentOfRoot.emplace(root, plain.component[static_cast<std::size_t>(a)]);
    ASSERT_EQ(it->second, plain.component[static_cast<std::size_t>(a)]) << "atom " << a;
    if (fresh) {
      EXPECT_EQ(forest.flags(root), plain.flags[static_cast<std::size_t>(it->second)]) << "atom " << a;
    }
  }
  EXPECT_EQ(componentOfRoot.size(), plain.flags.size());
}

// Random bonds, most without a shift, some reaching images a few cells away; trees deep enough
// that ranks grow and paths are compressed. Both widths of the forest agree with the plain walk.
TEST(ImageComponents, BothWidthsFindComponentsAndTheirImagesAsAPlainWalk) {
  std::mt19937 rng(11);
  for (const std::int32_t atoms : {1, 50, 4000}) {
    SCOPED_TRACE(atoms);
    std::uniform_int_distribution<std::int32_t> atom(0, atoms - 1);
    std::uniform_int_distribution<std::int64_t> cells(-2, 2);
    std::bernoulli_distribution shifted(0.05);
    std::vector<Bond> bonds;
    for (std::int32_t k = 0; k < atoms * 3 / 4; ++k) {
      Bond bond{atom(rng), atom(rng), {}};
      if (shifted(rng)) bond.shift = {cells(rng), cells(rng), cells(rng)};
      bonds.push_back(bond);
    }
    expectPlainResult<std::int32_t>(atoms, bonds);
    expectPlainResult<std::int64_t>(atoms, bonds);
  }
}

TEST(ImageComponents, WideForestKeepsShiftsBeyondThirtyTwoBits) {
  const std::int64_t far = std::int64_t{1} << 40;
  // A ring 0-1-2-0 whose net shift is zero along a, and a chain whose loop is 1 cell off along c.
  const std::vector<Bond> bonds{{0, 1, {far, 0, 0}}, {1, 2, {far, 0, far}}, {2, 0, {-2 * far, 0, -far}},
                                {3, 4, {0, far, 0}}, {4, 5, {0, -far, far}}, {5, 3, {0, 0, 1 - far}}};
  expectPlainResult<std::int64_t>(6, bonds);
}

// The compact forest is chosen only where atoms times the largest shift component fits 32 bits.
TEST(ImageComponents, CompactOffsetsFitOnlyWherePathsCannotOverflow) {
  const std::int64_t half = std::numeric_limits<std::int32_t>::max() / 2;
  struct Case {
    std::size_t atoms;
    std::vector<LatticeShift> shifts;
    bool fits;
  };
  const Case cases[] = {
      {1000, {}, true},
      {1000, {{0, 0, 0}}, true},
      {1000, {{1, -1, 0}, {-1, 1, 0}}, true},
      {2, {{half, 0, 0}}, true},
      {3, {{0, -half, 0}}, false},
      {1, {{0, 0, std::numeric_limits<std::int32_t>::max()}}, true},
      {2, {{0, 0, std::numeric_limits<std::int32_t>::max()}}, false},
      {5, {{0, 0, std::numeric_limits<std::int64_t>::min()}}, false},
      {5, {{std::numeric_limits<std::int64_t>::max(), 0, 0}}, false},
  };
  for (const Case& c : cases) {
    core::detail::BondNetwork network;
    network.original.resize(c.atoms);
    network.shifts = c.shifts;
    EXPECT_EQ(core::detail::compactOffsetsFit(network), c.fits)
        << c.atoms << " atoms, " << c.shifts.size() << " shifts";
  }
}

}  // namespace
}  // namespace tarvelo::test
