#include "tarvelo/analysis/functional_groups.hpp"

#include "tarvelo/analysis/detail/adjacency_groups.hpp"

namespace tarvelo::core {
namespace {

constexpr std::int32_t hydrogen = 1;
constexpr std::int32_t carbon = 6;
constexpr std::int32_t oxygen = 8;

}  // namespace

std::vector<FunctionalGroup> detectFunctionalGroups(const Structure& structure, double radiusFactor) {
  if (structure.atoms.empty()) return {};
  return detectFunctionalGroups(structure, findNeighbourPairs(structure, true, radiusFactor));
}

std::vector<FunctionalGroup> detectFunctionalGroups(const Structure& structure,
                                                    const std::vector<NeighbourPair>& pairs) {
  if (structure.atoms.empty()) return {};
  return detectFunctionalGroups(structure, PlainAdjacency(structure.atoms.size(), pairs));
}

std::vector<FunctionalGroup> detectFunctionalGroups(const Structure& structure,
                                                    const PlainAdjacency& adjacency) {
  std::vector<FunctionalGroup> groups;
  const std::size_t n = structure.atoms.size();
  if (n == 0) return groups;
  auto element = [&](std::int32_t a) { return structure.atoms[std::size_t(a)].atomicNumber; };
  std::vector<bool> claimed(n, false);
  auto isClaimed = [&](std::int32_t a) { return bool(claimed[std::size_t(a)]); };
  auto registerGroup = [&](FunctionalGroupKind kind, std::vector<std::int32_t> members) {
    for (std::int32_t m : members) claimed[std::size_t(m)] = true;
    groups.push_back({kind, std::move(members)});
  };
  auto count = [&](std::int32_t a, std::int32_t z) {
    int k = 0;
    for (std::int32_t b : adjacency.of(a))
      if (element(b) == z) ++k;
    return k;
  };
  // Each pass walks the unclaimed, bonded atoms of one element in index order.
  auto candidates = [&](std::int32_t anchor, auto&& visit) {
    for (std::size_t a = 0; a < n; ++a) {
      const auto atom = std::int32_t(a);
      if (element(atom) != anchor || isClaimed(atom) || adjacency.of(atom).empty()) continue;
      visit(atom);
    }
  };

  candidates(carbon, [&](std::int32_t a) {
    if (count(a, oxygen) != 2 || count(a, carbon) != 1) return;
    std::vector<std::int32_t> members{a};
    for (std::int32_t b : adjacency.of(a)) {
      if (isClaimed(b)) return;
      members.push_back(b);
      if (element(b) == oxygen)
        for (std::int32_t h : adjacency.of(b))
          if (element(h) == hydrogen && !isClaimed(h)) members.push_back(h);
    }
    registerGroup(FunctionalGroupKind::Carboxyl, std::move(members));
  });
  candidates(oxygen, [&](std::int32_t a) {
    if (count(a, carbon) != 2 || count(a, hydrogen) != 0) return;
    std::vector<std::int32_t> members{a};
    for (std::int32_t b : adjacency.of(a))
      if (element(b) == carbon && !isClaimed(b)) members.push_back(b);
    registerGroup(FunctionalGroupKind::Epoxide, std::move(members));
  });
  candidates(oxygen, [&](std::int32_t a) {
    if (count(a, carbon) != 1 || count(a, hydrogen) != 1) return;
    std::vector<std::int32_t> members{a};
    for (std::int32_t b : adjacency.of(a))
      if (!isClaimed(b)) members.push_back(b);
    registerGroup(FunctionalGroupKind::Hydroxyl, std::move(members));
  });
  candidates(oxygen, [&](std::int32_t a) {
    const auto neighbours = adjacency.of(a);
    if (neighbours.size() != 1 || element(neighbours[0]) != carbon) return;
    std::vector<std::int32_t> members{a};
    if (!isClaimed(neighbours[0])) members.push_back(neighbours[0]);
    registerGroup(FunctionalGroupKind::Carbonyl, std::move(members));
  });
  return groups;
}

std::vector<std::int32_t> atomGroupKinds(const Structure& structure, double radiusFactor) {
  if (structure.atoms.empty()) return {};
  return atomGroupKinds(structure, findNeighbourPairs(structure, true, radiusFactor));
}

std::vector<std::int32_t> atomGroupKinds(const Structure& structure,
                                         const std::vector<NeighbourPair>& pairs) {
  if (structure.atoms.empty()) return {};
  return atomGroupKinds(structure, PlainAdjacency(structure.atoms.size(), pairs));
}

std::vector<std::int32_t> atomGroupKinds(const Structure& structure, const PlainAdjacency& adjacency) {
  const auto n = std::int32_t(structure.atoms.size());
  std::vector<std::int32_t> kinds(std::size_t(n), -1);
  for (const FunctionalGroup& group : detectFunctionalGroups(structure, adjacency))
    for (std::int32_t m : group.members)
      if (m >= 0 && m < n) kinds[std::size_t(m)] = std::int32_t(group.kind);
  return kinds;
}

}  // namespace tarvelo::core
