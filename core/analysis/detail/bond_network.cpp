#include "tarvelo/analysis/detail/bond_network.hpp"

#include "tarvelo/analysis/detail/forced_bonds.hpp"
#include "tarvelo/analysis/detail/pair_search.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/detail/search_plan.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace tarvelo::core::detail {

namespace {

/// Where an entry of a list goes in the order that findNeighbourPairs' pairs give them: first the
/// bonds found from atoms earlier in input order (by that atom, then image), then the bonds found
/// from this atom (by image, then as the search visits candidates: bin, then input index
/// descending; a bond to the atom's own image forward, then backward), then the forced bonds in
/// stored order.
struct ListKey {
  std::int32_t group;
  std::int64_t first, second, third;
  std::int32_t direction;
  bool operator<(const ListKey& r) const {
    if (group != r.group) return group < r.group;
    if (first != r.first) return first < r.first;
    if (second != r.second) return second < r.second;
    if (third != r.third) return third < r.third;
    return direction < r.direction;
  }
};

ListKey listKey(const BondNetwork& network, std::size_t a, const BondNetwork::Edge& e,
                const LargeBuffer<std::int64_t>& visitBin) {
  const std::int32_t images = network.imageCount;
  if (e.shift >= images) return {2, (e.shift - images) % std::max(1, network.forcedCount), 0, 0, 0};
  const std::int32_t self = network.original[a];
  const auto other = static_cast<std::size_t>(e.neighbour);
  const std::int32_t input = network.original[other];
  if (input < self) return {0, input, network.opposite(e.shift), 0, 0};
  if (other != a) return {1, e.shift, visitBin[other], -static_cast<std::int64_t>(input), 0};
  const bool forward = network.positiveImage(e.shift);
  return {1, forward ? e.shift : network.opposite(e.shift), visitBin[a], -static_cast<std::int64_t>(self),
          forward ? 0 : 1};
}

/// Puts the entries of one list in findNeighbourPairs' order.
void orderList(BondNetwork& network, std::size_t a, const LargeBuffer<std::int64_t>& visitBin) {
  BondNetwork::Edge* begin = network.edges.data() + network.start[a];
  BondNetwork::Edge* end = network.edges.data() + network.start[a + 1];
  auto keyOf = [&](const BondNetwork::Edge& e) { return listKey(network, a, e, visitBin); };
  // Lists are short: insertion sort with their keys at hand.
  if (end - begin <= 16) {
    struct Keyed {
      ListKey key;
      BondNetwork::Edge edge;
    };
    std::array<Keyed, 16> list;
    const auto size = static_cast<std::size_t>(end - begin);
    for (std::size_t k = 0; k < size; ++k) {
      const Keyed item{keyOf(begin[k]), begin[k]};
      std::size_t q = k;
      while (q > 0 && item.key < list[q - 1].key) {
        list[q] = list[q - 1];
        --q;
      }
      list[q] = item;
    }
    for (std::size_t k = 0; k < size; ++k) begin[k] = list[k].edge;
  } else {
    std::stable_sort(begin, end, [&](const BondNetwork::Edge& l, const BondNetwork::Edge& r) {
      return keyOf(l) < keyOf(r);
    });
  }
}

void classifyElements(const Structure& structure, BondNetwork& network) {
  network.element.resize(network.size());
  for (std::size_t k = 0; k < network.size(); ++k)
    network.element[k] =
        elementClass(structure.atoms[static_cast<std::size_t>(network.original[k])].atomicNumber);
}

void identityNumbering(BondNetwork& network, std::size_t n) {
  network.original.resize(n);
  network.internal.resize(n);
  for (std::size_t a = 0; a < n; ++a)
    network.original[a] = network.internal[a] = static_cast<std::int32_t>(a);
}

/// Per-atom lists filled in two passes over the bonds: each end of a bond is counted, then placed
/// from the end of its atom's list backwards, so that bonds placed in the reverse of some order
/// leave every list in that order.
class ListFill {
 public:
  ListFill(BondNetwork& network, std::size_t atomCount, int threads) : network_(network), threads_(threads) {
    network.start.resize(atomCount + 1);
    forEachChunk(atomCount + 1, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t a = begin; a < end; ++a) network.start[a] = 0;
    });
  }

  void count(std::int32_t atom) { ++network_.start[static_cast<std::size_t>(atom)]; }
  /// Turns the counts into the ends of the lists and makes room for the edges.
  void allocate() {
    LargeBuffer<std::size_t>& start = network_.start;
    runningSums(start.data(), start.size(), threads_);
    network_.edges.resize(start.back());
  }
  void place(std::int32_t atom, const BondNetwork::Edge& edge) {
    network_.edges[--network_.start[static_cast<std::size_t>(atom)]] = edge;
  }
  /// Both ends of a bond from a to the image `shift` of b.
  void countBond(std::int32_t a, std::int32_t b) {
    count(a);
    count(b);
  }
  void placeBond(std::int32_t a, std::int32_t b, std::int32_t shift) {
    place(b, {a, network_.opposite(shift)});
    place(a, {b, shift});
  }

 private:
  BondNetwork& network_;
  int threads_;
};

/// Lists of the search's bonds and the forced bonds, in no particular order yet. Each chunk of the
/// search fills the lists of its own atoms, on up to `threads` threads; the far ends of bonds that
/// leave their chunk follow on this thread. A far end may lie in a later chunk or, where a sparse
/// frame's bonds were found by input order, in an earlier one.
void fillLists(BondNetwork& network, std::vector<LargeBuffer<FoundBond>>& found,
               const std::vector<AtomPair>& forced, int threads) {
  const std::size_t n = network.size();
  ListFill fill(network, n, threads);
  // A search redone in input order hands over all its bonds as one chunk.
  const std::size_t span = found.size() == 1 ? n : atomsPerChunk;
  std::vector<std::vector<FoundBond>> leaving(found.size());
  auto inChunk = [&](std::size_t chunk, std::int32_t atom) {
    return static_cast<std::size_t>(atom) - chunk * span < span;
  };
  forEachChunk(found.size(), 1, threads, [&](std::size_t chunk, std::size_t, std::size_t) {
    const LargeBuffer<FoundBond>& bonds = found[chunk];
    for (std::size_t k = 0; k < bonds.size(); ++k) {
      prefetchAhead(bonds.data(), k);
      const FoundBond& b = bonds[k];
      fill.count(b.i);
      if (inChunk(chunk, b.j))
        fill.count(b.j);
      else
        leaving[chunk].push_back(b);
    }
  });
  for (std::size_t chunk = 0; chunk < found.size(); ++chunk)
    for (const FoundBond& b : leaving[chunk]) fill.count(b.j);
  for (const AtomPair& bond : forced)
    fill.countBond(network.internal[static_cast<std::size_t>(bond.first)],
                   network.internal[static_cast<std::size_t>(bond.second)]);
  fill.allocate();
  for (std::size_t f = forced.size(); f-- > 0;)
    fill.placeBond(network.internal[static_cast<std::size_t>(forced[f].first)],
                   network.internal[static_cast<std::size_t>(forced[f].second)],
                   network.imageCount + static_cast<std::int32_t>(f));
  forEachChunk(found.size(), 1, threads, [&](std::size_t chunk, std::size_t, std::size_t) {
    const LargeBuffer<FoundBond>& bonds = found[chunk];
    for (std::size_t k = 0; k < bonds.size(); ++k) {
      prefetchAhead(bonds.data(), k);
      const FoundBond& b = bonds[k];
      fill.place(b.i, {b.j, b.image});
      if (inChunk(chunk, b.j)) fill.place(b.j, {b.i, network.opposite(b.image)});
    }
    found[chunk] = {};
  });
  for (const auto& chunk : leaving)
    for (const FoundBond& b : chunk) fill.place(b.j, {b.i, network.opposite(b.image)});
}

/// Whether some atom may be bonded to two images of one atom (or to an image of itself): two of the
/// search's images then lie closer together than two search radii.
bool imagesMayJoinTwice(const SearchPlan& plan) {
  // Generous slack: a false alarm only costs the sort of the lists.
  const double reach = 2.0 * plan.searchRadius * (1.0 + 1e-6) + 1e-9;
  for (std::size_t k = 0; k < plan.images.size(); ++k)
    for (std::size_t l = k + 1; l < plan.images.size(); ++l)
      if (norm2(plan.images[k].translation - plan.images[l].translation) < reach * reach) return true;
  return false;
}

}  // namespace

bool BondNetwork::before(std::size_t atom, const Edge& l, const Edge& r) const {
  if (ordered) return &l < &r;
  return listKey(*this, atom, l, visitBin) < listKey(*this, atom, r, visitBin);
}

ElementClass elementClass(std::int32_t atomicNumber) {
  switch (atomicNumber) {
    case 1: return ElementClass::Hydrogen;
    case 6: return ElementClass::Carbon;
    case 8: return ElementClass::Oxygen;
    default: return ElementClass::Other;
  }
}

BondNetwork buildBondNetwork(const Structure& structure, const BondRule& rule, int threads, ListOrder order,
                             BufferPool* pool, LargeBuffer<Vec3>* positions) {
  return buildBondNetwork(structure, rule, planSearch(structure, true, rule, threads), threads, order, pool,
                          positions);
}

BondNetwork buildBondNetwork(const Structure& structure, const BondRule& rule, const SearchPlan& plan,
                             int threads, ListOrder order, BufferPool* pool, LargeBuffer<Vec3>* positions) {
  const std::size_t n = structure.atoms.size();
  if (positions) positions->clear();
  BondNetwork network;
  network.start = LargeBuffer<std::size_t>(pool);
  network.edges = LargeBuffer<BondNetwork::Edge>(pool);
  std::vector<LargeBuffer<FoundBond>> found;
  LargeBuffer<std::int64_t> visitBin;
  if (plan.byDistance) {
    PairSearch search(structure, rule, plan, threads, pool);
    found = search.inChunks(threads);
    visitBin = search.takeVisitBins();
    network.original = std::move(search.original());
    network.internal = std::move(search.internal());
    network.element = std::move(search.element());
    if (positions) *positions = std::move(search.position());
  } else {
    identityNumbering(network, n);
    classifyElements(structure, network);
  }
  for (const Image& image : plan.images) network.shifts.push_back(image.shift);
  network.imageCount = static_cast<std::int32_t>(network.shifts.size());
  if (network.imageCount == 0) {
    network.shifts.push_back({});
    network.imageCount = 1;
  }

  std::vector<AtomPair> forced;
  for (const AtomPair& bond : structure.forcedBonds)
    if (validForcedBond(bond, n)) forced.push_back(bond);
  if (forced.size() + static_cast<std::size_t>(network.imageCount) > static_cast<std::size_t>(INT32_MAX) / 2)
    detail::fail("The frame has more forced bonds than a bond search can index.");
  network.forcedCount = static_cast<std::int32_t>(forced.size());
  std::vector<LatticeShift> backward;
  for (const AtomPair& bond : forced) {
    LatticeShift shift;
    network.forcedTranslations.push_back(
        forcedTranslation(structure, plan.periodic, bond.first, bond.second, shift));
    network.shifts.push_back(shift);
    backward.push_back(-shift);
  }
  network.shifts.insert(network.shifts.end(), backward.begin(), backward.end());

  // The lists take the order of findNeighbourPairs' bonds from the sort; without a distance search
  // only the forced bonds fill them, in stored order.
  fillLists(network, found, forced, threads);
  found.clear();
  if (plan.byDistance && order == ListOrder::AsFound && forced.empty() && !imagesMayJoinTwice(plan)) {
    network.ordered = false;
    network.visitBin = std::move(visitBin);
  } else if (plan.byDistance) {
    forEachChunk(n, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t a = begin; a < end; ++a) {
        network.prefetchListsAhead(a);
        orderList(network, a, visitBin);
      }
    });
  }
  return network;
}

void checkPairAtoms(const Structure& structure, const std::vector<NeighbourPair>& pairs) {
  const std::size_t n = structure.atoms.size();
  for (const NeighbourPair& p : pairs)
    for (const std::int32_t atom : {p.i, p.j})
      if (atom < 0 || static_cast<std::size_t>(atom) >= n)
        failAs<UsageError>("A bonded pair names atom " + std::to_string(atom) + ", which a structure of " +
                           std::to_string(n) + " atoms does not have.");
}

BondNetwork bondNetworkOfPairs(const Structure& structure, const std::vector<NeighbourPair>& pairs) {
  checkPairAtoms(structure, pairs);
  const std::size_t n = structure.atoms.size();
  BondNetwork network;
  identityNumbering(network, n);
  network.shifts.push_back({});
  network.imageCount = 1;
  ListFill fill(network, n, 1);
  for (const NeighbourPair& p : pairs) fill.countBond(p.i, p.j);
  fill.allocate();
  for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) fill.placeBond(p->i, p->j, 0);
  classifyElements(structure, network);
  return network;
}

}  // namespace tarvelo::core::detail
