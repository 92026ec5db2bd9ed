#include "tarvelo/analysis/neighbour_search.hpp"

#include "tarvelo/analysis/detail/forced_bonds.hpp"
#include "tarvelo/analysis/detail/pair_search.hpp"
#include "tarvelo/analysis/detail/search_plan.hpp"

namespace tarvelo::core {
using detail::forcedTranslation;
using detail::PairSearch;
using detail::planSearch;
using detail::SearchPlan;
using detail::validForcedBond;

std::vector<NeighbourPair> findNeighbourPairs(const Structure& structure, bool searchByDistance,
                                              double radiusFactor) {
  const SearchPlan plan = planSearch(structure, searchByDistance, radiusFactor, 1);
  std::vector<NeighbourPair> pairs;
  if (plan.byDistance) {
    PairSearch search(structure, radiusFactor, plan, 1);
    pairs.reserve(2 * structure.atoms.size());
    const auto& original = search.original();
    search.inInputOrder([&](std::int32_t i, std::int32_t j, std::int32_t image) {
      const std::int32_t a = original[static_cast<std::size_t>(i)], b = original[static_cast<std::size_t>(j)];
      pairs.push_back(
          {a, b, plan.images[static_cast<std::size_t>(image)].translation, structure.bondOrder(a, b)});
    });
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
