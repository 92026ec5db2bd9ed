/*
 * Detects the functional groups of a structure, pairs hydroxyls across the sheet and writes the
 * result as per-atom arrays. Pairing walks the bond network, which numbers atoms internally, so
 * indices are converted on the way in and out. Both public functions build the network with the
 * same radius factor and share one pairing routine; annotation reuses its network for detection
 * and pairing.
 */
#include "tarvelo/analysis/functional_group_annotation.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/group_detection.hpp"

#include <algorithm>

namespace tarvelo::core {
using detail::BondNetwork;
using detail::bondRadiusFactor;
using detail::buildBondNetwork;
using detail::detectGroups;

namespace {

constexpr std::int32_t carbon = 6;
constexpr std::int32_t oxygen = 8;

// Scans members in list order and skips indices outside the structure; -1 tells the caller that
// the group holds no such element.
std::int32_t firstMember(const Structure& s, const FunctionalGroup& g, std::int32_t element) {
  for (std::int32_t m : g.members)
    if (m >= 0 && static_cast<std::size_t>(m) < s.atoms.size() &&
        s.atoms[static_cast<std::size_t>(m)].atomicNumber == element)
      return m;
  return -1;
}

std::vector<HydroxylPair> pairHydroxyls(const Structure& structure,
                                        const std::vector<FunctionalGroup>& groups,
                                        const BondNetwork& network) {
  std::vector<HydroxylPair> result;
  std::vector<std::int32_t> hydroxyls;
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (groups[g].kind == FunctionalGroupKind::Hydroxyl) hydroxyls.push_back(static_cast<std::int32_t>(g));
  if (hydroxyls.size() < 2) return result;

  struct Site {
    std::int32_t carbon, oxygen;
  };
  std::vector<Site> sites(hydroxyls.size());
  // Hydroxyls by their carbon, so a partner is looked up among the carbon's neighbours instead of
  // among all later hydroxyls.
  std::vector<std::pair<std::int32_t, std::size_t>> byCarbon;
  // A hydroxyl can lack its carbon, because detection leaves out a carbon that an earlier group
  // has claimed. Such a hydroxyl keeps -1 in its site, stays out of byCarbon and is never paired.
  for (std::size_t h = 0; h < hydroxyls.size(); ++h) {
    const FunctionalGroup& g = groups[static_cast<std::size_t>(hydroxyls[h])];
    sites[h] = {firstMember(structure, g, carbon), firstMember(structure, g, oxygen)};
    if (sites[h].carbon >= 0 && sites[h].oxygen >= 0) byCarbon.push_back({sites[h].carbon, h});
  }
  // Sorted by carbon, then by hydroxyl position, so that lower_bound with (neighbour, 0) lands on
  // the first hydroxyl of that carbon.
  std::sort(byCarbon.begin(), byCarbon.end());
  auto z = [&](std::int32_t a) { return structure.atoms[static_cast<std::size_t>(a)].position.z; };

  std::vector<bool> paired(hydroxyls.size(), false);
  for (std::size_t a = 0; a < hydroxyls.size(); ++a) {
    if (paired[a]) continue;
    const Site& sa = sites[a];
    if (sa.carbon < 0 || sa.oxygen < 0) continue;
    // hydroxyls.size() stands for no partner found, and as the largest bound it lets the first
    // match through the b >= best test.
    std::size_t best = hydroxyls.size();
    for (const BondNetwork::Edge& e :
         network.of(static_cast<std::size_t>(network.internal[static_cast<std::size_t>(sa.carbon)]))) {
      const std::int32_t neighbour = network.original[static_cast<std::size_t>(e.neighbour)];
      auto it = std::lower_bound(byCarbon.begin(), byCarbon.end(),
                                 std::make_pair(neighbour, static_cast<std::size_t>(0)));
      for (; it != byCarbon.end() && it->first == neighbour; ++it) {
        const std::size_t b = it->second;
        // Bonds do not come in hydroxyl order, so the lowest match is kept: if 7 fits first and 4
        // later, best ends at 4. Requiring b > a also makes first < second in the result, as
        // hydroxyls ascends.
        if (b <= a || b >= best || paired[b]) continue;
        const Site& sb = sites[b];
        // Opposite sides give heights of opposite sign, such as 1.4 and -1.4 with product -1.96.
        // An oxygen level with its carbon gives 0 and does not pair. Heights come from stored
        // positions, with no periodic image applied.
        if ((z(sb.oxygen) - z(sb.carbon)) * (z(sa.oxygen) - z(sa.carbon)) < 0.0) best = b;
      }
    }
    if (best == hydroxyls.size()) continue;
    result.push_back({hydroxyls[a], hydroxyls[best]});
    paired[a] = true;
    paired[best] = true;
  }
  return result;
}

}  // namespace

std::vector<HydroxylPair> pairHydroxylGroups(const Structure& structure,
                                             const std::vector<FunctionalGroup>& groups) {
  const auto hydroxyls = std::count_if(groups.begin(), groups.end(), [](const FunctionalGroup& g) {
    return g.kind == FunctionalGroupKind::Hydroxyl;
  });
  // Counting first spares building a bond network when no pair is possible.
  if (hydroxyls < 2) return {};
  return pairHydroxyls(structure, groups, buildBondNetwork(structure, bondRadiusFactor, 1));
}

void annotateFunctionalGroups(Structure& structure) {
  const std::size_t n = structure.atoms.size();
  // Starting at -1 marks atoms outside any group or pair; only members are overwritten below.
  std::vector<double> kind(n, -1.0), groupId(n, -1.0), pairId(n, -1.0);
  const BondNetwork network = buildBondNetwork(structure, bondRadiusFactor, 1);
  std::vector<FunctionalGroup> groups;
  detectGroups(network, &groups, 1);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::int32_t m : groups[g].members)
      if (m >= 0 && static_cast<std::size_t>(m) < n) {
        kind[static_cast<std::size_t>(m)] = static_cast<double>(static_cast<std::uint8_t>(groups[g].kind));
        groupId[static_cast<std::size_t>(m)] = static_cast<double>(g);
      }
  const std::vector<HydroxylPair> pairs = pairHydroxyls(structure, groups, network);
  for (std::size_t p = 0; p < pairs.size(); ++p)
    for (std::int32_t g : {pairs[p].first, pairs[p].second})
      for (std::int32_t m : groups[static_cast<std::size_t>(g)].members)
        if (m >= 0 && static_cast<std::size_t>(m) < n)
          pairId[static_cast<std::size_t>(m)] = static_cast<double>(p);
  // Written last, once detection and pairing have finished reading the structure.
  structure.setScalarArray("go_group", std::move(kind));
  structure.setScalarArray("go_group_id", std::move(groupId));
  structure.setScalarArray("go_pair_id", std::move(pairId));
}

}  // namespace tarvelo::core
