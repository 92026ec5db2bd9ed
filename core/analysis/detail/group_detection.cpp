#include "tarvelo/analysis/detail/group_detection.hpp"

#include "tarvelo/analysis/detail/parallel_chunks.hpp"

#include <algorithm>
#include <functional>
#include <limits>

namespace tarvelo::core {
using detail::atomsPerChunk;
using detail::BondNetwork;
using detail::chunkCount;
using detail::detectGroups;
using detail::ElementClass;
using detail::forEachChunk;
using detail::kindsByInput;
using detail::LargeBuffer;
using detail::lowerTo;
using detail::sortOn;

namespace {

/// The pass that may make an atom the anchor of a group, judged by its bonds alone; whether the
/// atom is still free is only known when the passes reach it.
struct Candidate {
  std::int32_t pass;   ///< 0 carboxyl, 1 epoxide, 2 hydroxyl, 3 carbonyl
  std::int32_t input;  ///< input index: each pass walks its candidates in input order
  std::int32_t atom;   ///< internal index

  bool operator<(const Candidate& r) const { return pass != r.pass ? pass < r.pass : input < r.input; }
};

std::int32_t passOf(const BondNetwork& network, std::size_t a) {
  const auto edges = network.of(a);
  if (edges.empty()) return -1;
  int carbons = 0, oxygens = 0, hydrogens = 0;
  for (const BondNetwork::Edge& e : edges) switch (network.element[static_cast<std::size_t>(e.neighbour)]) {
      case ElementClass::Carbon: ++carbons; break;
      case ElementClass::Oxygen: ++oxygens; break;
      case ElementClass::Hydrogen: ++hydrogens; break;
      case ElementClass::Other: break;
    }
  switch (network.element[a]) {
    case ElementClass::Carbon: return oxygens == 2 && carbons == 1 ? 0 : -1;
    case ElementClass::Oxygen:
      if (carbons == 2 && hydrogens == 0) return 1;
      if (carbons == 1 && hydrogens == 1) return 2;
      return edges.size() == 1 && carbons == 1 ? 3 : -1;
    default: return -1;
  }
}

}  // namespace

LargeBuffer<std::int8_t> detail::detectGroups(const BondNetwork& network,
                                              std::vector<FunctionalGroup>* groups, int threads,
                                              BufferPool* pool, std::array<std::int64_t, 4>* counts) {
  const std::size_t n = network.size();
  LargeBuffer<std::int8_t> kind(n, -1, pool);
  std::vector<std::vector<Candidate>> found(chunkCount(n, atomsPerChunk));
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      network.prefetchListsAhead(a);
      if (const std::int32_t pass = passOf(network, a); pass >= 0)
        found[chunk].push_back({pass, network.original[a], static_cast<std::int32_t>(a)});
    }
  });
  std::vector<Candidate> candidates;
  for (const auto& chunk : found) candidates.insert(candidates.end(), chunk.begin(), chunk.end());
  found.clear();
  // Candidates differ in input index, so any sort gives one order.
  sortOn(threads, candidates.begin(), candidates.end(), std::less<Candidate>());

  auto element = [&](std::int32_t a) { return network.element[static_cast<std::size_t>(a)]; };
  auto claimed = [&](std::int32_t a) { return kind[static_cast<std::size_t>(a)] != -1; };
  // The atoms whose claims a candidate reads or makes.
  auto forEachTouched = [&](const Candidate& c, auto&& touch) {
    touch(c.atom);
    const auto edges = network.of(static_cast<std::size_t>(c.atom));
    for (const BondNetwork::Edge& e : edges) {
      if (c.pass == 3) {
        touch(e.neighbour);
        break;
      }
      if (c.pass == 1 && element(e.neighbour) != ElementClass::Carbon) continue;
      touch(e.neighbour);
      if (c.pass == 0 && element(e.neighbour) == ElementClass::Oxygen)
        for (const BondNetwork::Edge& h : network.of(static_cast<std::size_t>(e.neighbour)))
          if (element(h.neighbour) == ElementClass::Hydrogen) touch(h.neighbour);
    }
  };
  // The group a candidate makes given the claims so far, its members claimed; -1 for none.
  auto decide = [&](const Candidate& c, std::vector<std::int32_t>& members) -> int {
    const std::int32_t a = c.atom;
    if (claimed(a)) return -1;
    members.assign(1, a);
    const auto edges = network.of(static_cast<std::size_t>(a));
    FunctionalGroupKind k = FunctionalGroupKind::Carbonyl;
    switch (c.pass) {
      case 0:
        for (const BondNetwork::Edge& e : edges) {
          if (claimed(e.neighbour)) return -1;
          members.push_back(e.neighbour);
          if (element(e.neighbour) == ElementClass::Oxygen)
            for (const BondNetwork::Edge& h : network.of(static_cast<std::size_t>(e.neighbour)))
              if (element(h.neighbour) == ElementClass::Hydrogen && !claimed(h.neighbour))
                members.push_back(h.neighbour);
        }
        k = FunctionalGroupKind::Carboxyl;
        break;
      case 1:
        for (const BondNetwork::Edge& e : edges)
          if (element(e.neighbour) == ElementClass::Carbon && !claimed(e.neighbour))
            members.push_back(e.neighbour);
        k = FunctionalGroupKind::Epoxide;
        break;
      case 2:
        for (const BondNetwork::Edge& e : edges)
          if (!claimed(e.neighbour)) members.push_back(e.neighbour);
        k = FunctionalGroupKind::Hydroxyl;
        break;
      default:
        if (!claimed(edges[0].neighbour)) members.push_back(edges[0].neighbour);
        break;
    }
    for (std::int32_t m : members) kind[static_cast<std::size_t>(m)] = static_cast<std::int8_t>(k);
    return static_cast<int>(k);
  };

  // The passes decide the candidates one after another, each on the claims of those before it. A
  // candidate whose atoms no earlier candidate touches decides the same at any time, and no two
  // such touch one atom: those are decided first, on several threads, the others after them in
  // order.
  const std::size_t count = candidates.size();
  LargeBuffer<std::int32_t> firstToucher(n, pool);
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    std::fill(firstToucher.begin() + static_cast<std::ptrdiff_t>(begin),
              firstToucher.begin() + static_cast<std::ptrdiff_t>(end), std::numeric_limits<std::int32_t>::max());
  });
  forEachChunk(count, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      forEachTouched(candidates[i], [&](std::int32_t a) {
        lowerTo(firstToucher[static_cast<std::size_t>(a)], static_cast<std::int32_t>(i));
      });
  });
  // Per candidate: 0 decided on the first pass, 1 left for the second.
  std::vector<std::uint8_t> later(count);
  std::vector<std::int8_t> made(count, -1);  // per candidate the kind of the group it made
  std::vector<std::vector<std::int32_t>> madeMembers(groups != nullptr ? count : 0);
  const auto record = [&](std::size_t i, int k, std::vector<std::int32_t>& members) {
    made[i] = static_cast<std::int8_t>(k);
    if (groups != nullptr && k >= 0) madeMembers[i] = members;
  };
  forEachChunk(count, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    std::vector<std::int32_t> members;
    for (std::size_t i = begin; i < end; ++i) {
      bool alone = true;
      forEachTouched(candidates[i], [&](std::int32_t a) {
        alone = alone && firstToucher[static_cast<std::size_t>(a)] == static_cast<std::int32_t>(i);
      });
      if (alone)
        record(i, decide(candidates[i], members), members);
      else
        later[i] = 1;
    }
  });
  std::vector<std::int32_t> members;
  for (std::size_t i = 0; i < count; ++i)
    if (later[i] != 0) record(i, decide(candidates[i], members), members);
  if (counts != nullptr)
    for (const std::int8_t k : made)
      if (k >= 0) ++(*counts)[static_cast<std::size_t>(k)];
  if (groups != nullptr)
    for (std::size_t i = 0; i < count; ++i) {
      if (made[i] < 0) continue;
      FunctionalGroup group{static_cast<FunctionalGroupKind>(made[i]), {}};
      group.members.reserve(madeMembers[i].size());
      for (std::int32_t m : madeMembers[i]) group.members.push_back(network.original[static_cast<std::size_t>(m)]);
      groups->push_back(std::move(group));
    }
  return kind;
}

std::vector<std::int32_t> detail::kindsByInput(const BondNetwork& network,
                                               const LargeBuffer<std::int8_t>& kind) {
  std::vector<std::int32_t> kinds(network.size());
  for (std::size_t a = 0; a < network.size(); ++a)
    kinds[static_cast<std::size_t>(network.original[a])] = kind[a];
  return kinds;
}

}  // namespace tarvelo::core
