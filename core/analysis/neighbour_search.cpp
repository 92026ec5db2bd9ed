#include "tarvelo/analysis/neighbour_search.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/forced_bonds.hpp"
#include "tarvelo/analysis/detail/pair_search.hpp"
#include "tarvelo/analysis/detail/search_plan.hpp"

namespace tarvelo::core {
using detail::BondNetwork;
using detail::forcedTranslation;
using detail::PairSearch;
using detail::planSearch;
using detail::SearchPlan;
using detail::validForcedBond;

namespace {

/// Whether atoms next to each other in input order mostly sit near each other, as in a frame
/// written in lattice order: a search atom after atom of the input then finds its candidates in
/// the cache.
bool inputOrderIsLocal(const Structure& structure, double searchRadius) {
  const double near = 16.0 * searchRadius * searchRadius;
  const auto& atoms = structure.atoms;
  std::size_t close = 0;
  for (std::size_t k = 1; k < atoms.size(); ++k)
    close += norm2(atoms[k].position - atoms[k - 1].position) < near;
  return 2 * close >= atoms.size();
}

}  // namespace

std::vector<NeighbourPair> findNeighbourPairs(const Structure& structure, bool searchByDistance,
                                              double radiusFactor) {
  const SearchPlan plan = planSearch(structure, searchByDistance, radiusFactor, 1);
  std::vector<NeighbourPair> pairs;
  const auto addPair = [&](std::int32_t a, std::int32_t b, std::int32_t image) {
    pairs.push_back(
        {a, b, plan.images[static_cast<std::size_t>(image)].translation, structure.bondOrder(a, b)});
  };
  if (plan.byDistance && inputOrderIsLocal(structure, plan.searchRadius)) {
    PairSearch search(structure, radiusFactor, plan, 1);
    pairs.reserve(2 * structure.atoms.size());
    const auto& original = search.original();
    search.inInputOrder([&](std::int32_t i, std::int32_t j, std::int32_t image) {
      addPair(original[static_cast<std::size_t>(i)], original[static_cast<std::size_t>(j)], image);
    });
  } else if (plan.byDistance) {
    // The search runs in the order of space and its bonds come back in this function's order
    // through the network's sorted lists: a shuffled frame costs what a frame in lattice order does.
    const BondNetwork network = detail::buildBondNetwork(structure, radiusFactor, plan, 1);
    const std::int32_t images = network.imageCount;
    pairs.reserve(network.edges.size() / 2 + structure.forcedBonds.size());
    const std::size_t n = structure.atoms.size();
    for (std::size_t input = 0; input < n; ++input) {
      const auto a = static_cast<std::int32_t>(input);
      // In a shuffled frame the lists lie at random: ask for them a few atoms ahead.
      if (input + 16 < n)
        __builtin_prefetch(&network.start[static_cast<std::size_t>(network.internal[input + 16])]);
      if (input + 8 < n)
        __builtin_prefetch(network.edges.data() +
                           network.start[static_cast<std::size_t>(network.internal[input + 8])]);
      for (const BondNetwork::Edge& e : network.of(static_cast<std::size_t>(network.internal[input]))) {
        if (e.shift >= images) continue;  // a forced bond: they follow in stored order
        const std::int32_t b = network.original[static_cast<std::size_t>(e.neighbour)];
        // Each bond is the pair of the atom first in input order; a bond to the atom's own image,
        // that of the lexicographically positive image.
        if (b < a || (b == a && !network.positiveImage(e.shift))) continue;
        addPair(a, b, e.shift);
      }
    }
  }
  for (const AtomPair& bond : structure.forcedBonds) {
    if (!validForcedBond(bond, structure.atoms.size())) continue;
    LatticeShift shift;
    pairs.push_back({bond.first, bond.second,
                     forcedTranslation(structure, plan.periodic, bond.first, bond.second, shift),
                     structure.bondOrder(bond.first, bond.second)});
  }
  return pairs;
}

}  // namespace tarvelo::core
