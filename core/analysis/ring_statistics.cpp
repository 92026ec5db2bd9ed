#include "tarvelo/analysis/ring_statistics.hpp"

#include "tarvelo/analysis/detail/analysis_checks.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/detail/ring_statistics.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>

namespace tarvelo::core {
using detail::adviseHugePages;
using detail::atomsPerChunk;
using detail::BondNetwork;
using detail::buildBondNetwork;
using detail::chunkCount;
using detail::ElementClass;
using detail::forEachChunk;
using detail::LargeBuffer;
using detail::LargeBufferAllocator;
using detail::sortOn;

namespace {

// Work allowed per bonded carbon (plus a fixed allowance), counted in bonds scanned, images met and
// path steps kept, each charged for its bytes as well as its time. Three- and four-connected
// networks stay far below it; the work grows with the degree to the power of half the largest
// size, so a network of carbons squeezed together reaches it soon and is refused.
constexpr double stepsPerAtom = 200000.0;
constexpr double stepsAllowance = 1e8;
constexpr double stepsBetweenReports = 16384.0;
// One start atom's search may not take more than this, which bounds the memory it holds: every image
// it meets and every path step it keeps is charged for its bytes.
constexpr double stepsPerStart = 16777216.0;
constexpr double stepsPerImage = 32.0;
constexpr double stepsPerPathStep = 4.0;
constexpr std::size_t startsPerChunk = 2048;

/// The work of all searches of one frame, shared between threads.
class SearchBudget {
 public:
  SearchBudget(double bondedCarbons, int maxSize)
      : limit_(stepsPerAtom * bondedCarbons + stepsAllowance), maxSize_(maxSize) {}

  void report(double steps) {
    if (spent_.fetch_add(steps, std::memory_order_relaxed) + steps > limit_) refuse(limit_);
  }

  [[noreturn]] void refuse(double limit) const {
    detail::fail("The carbon network is too densely bonded to list its rings up to size " +
                 std::to_string(maxSize_) + " (over " + std::to_string(static_cast<std::int64_t>(limit)) +
                 " search steps); carbons may sit far too close together, or a smaller largest ring size "
                 "may do.");
  }

 private:
  double limit_;
  int maxSize_;
  std::atomic<double> spent_{0.0};
};

/// A lattice shift in one integer: each component biased by 2^20 in 21 bits, na in the highest, so
/// that adding packed shifts (less one bias) adds the shifts and the integers order the shifts as
/// (na, nb, nc) do. A search adds at most 2 · maximumRingSize bond shifts of at most
/// maximumBondShift per component, which stays inside the 21 bits.
using PackedShift = std::uint64_t;
constexpr std::int64_t shiftBias = std::int64_t{1} << 20;
constexpr std::int64_t maximumBondShift = 16384;
constexpr PackedShift zeroShift = (static_cast<PackedShift>(shiftBias) << 42) |
                                  (static_cast<PackedShift>(shiftBias) << 21) | static_cast<PackedShift>(shiftBias);
static_assert(2 * maximumRingSize * maximumBondShift < shiftBias);

PackedShift pack(const LatticeShift& s) {
  return (static_cast<PackedShift>(s.na + shiftBias) << 42) | (static_cast<PackedShift>(s.nb + shiftBias) << 21) |
         static_cast<PackedShift>(s.nc + shiftBias);
}
PackedShift plus(PackedShift a, PackedShift b) { return a + b - zeroShift; }
PackedShift minus(PackedShift a, PackedShift b) { return a - b + zeroShift; }

void checkBondShift(const LatticeShift& s) {
  const std::int64_t largest = std::max({std::abs(s.na), std::abs(s.nb), std::abs(s.nc)});
  if (largest > maximumBondShift)
    detail::fail("A bond joins atoms " + std::to_string(largest) + " cells apart; a ring search follows bonds across at most " +
                 std::to_string(maximumBondShift) + " cells.");
}

/// Which atom owns a ring: the one of smallest rank. A scrambled order rather than the index keeps
/// the searches small: a search only enters atoms that rank above its start, and with ranks at
/// random the neighbourhood it sees shrinks with every step.
std::uint32_t rankOf(std::int32_t atom) {
  auto x = static_cast<std::uint32_t>(atom);
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

/// The public graph: lists hold carbon bonds only, atoms are their own input indices.
struct PublicGraph {
  using Edge = CarbonEdge;
  const CarbonGraph& graph;

  std::size_t size() const { return graph.size(); }
  std::span<const Edge> edges(std::size_t a) const { return graph[a]; }
  bool carbon(const Edge&) const { return true; }
  bool isStart(std::size_t a) const { return !graph[a].empty(); }
  std::int32_t input(std::int32_t a) const { return a; }
  PackedShift shift(const Edge& e) const { return pack(e.shift); }
};

/// The bond network: lists hold every bond of an atom, the search follows carbon–carbon bonds.
struct NetworkGraph {
  using Edge = BondNetwork::Edge;
  const BondNetwork& network;
  std::vector<PackedShift> packed;  ///< per entry of network.shifts

  std::size_t size() const { return network.size(); }
  std::span<const Edge> edges(std::size_t a) const { return network.of(a); }
  bool carbon(const Edge& e) const {
    return network.element[static_cast<std::size_t>(e.neighbour)] == ElementClass::Carbon;
  }
  bool isStart(std::size_t a) const {
    if (network.element[a] != ElementClass::Carbon) return false;
    for (const Edge& e : network.of(a))
      if (carbon(e)) return true;
    return false;
  }
  std::int32_t input(std::int32_t a) const { return network.original[static_cast<std::size_t>(a)]; }
  PackedShift shift(const Edge& e) const { return packed[static_cast<std::size_t>(e.shift)]; }
};

/// An array of n copies of value whose memory is offered as huge pages even when it is smaller than
/// LargeBuffer would offer: a fresh small page costs a fault each, microseconds in a virtual machine.
template <class T>
LargeBuffer<T> hugePageArray(std::size_t n, const T& value) {
  LargeBuffer<T> v;
  v.reserve(std::max(n, LargeBufferAllocator<T>::threshold / sizeof(T)));
  v.assign(n, value);
  return v;
}

/// A carbon–carbon bond as the searches read it: the neighbour with its rank and the shift of its
/// image, packed.
struct Arc {
  std::int32_t neighbour;
  std::uint32_t rank;
  PackedShift shift;
};

/// The carbon–carbon bonds alone, an atom's in one piece of memory and by descending rank of the
/// neighbour: a search reads nothing else.
struct CarbonArcs {
  using Edge = Arc;
  LargeBuffer<std::size_t> start;  ///< atom a owns arcs[start[a], start[a + 1])
  LargeBuffer<Arc> arcs;
  const std::int32_t* original = nullptr;  ///< input index per atom; none: atoms are input indices
  bool repeatedNeighbours = false;         ///< some atom is bonded to one neighbour more than once

  std::size_t size() const { return start.size() - 1; }
  std::span<const Arc> edges(std::size_t a) const { return {arcs.data() + start[a], arcs.data() + start[a + 1]}; }
  bool isStart(std::size_t a) const { return start[a + 1] > start[a]; }
  std::int32_t input(std::int32_t a) const { return original ? original[a] : a; }
};

template <class Graph>
CarbonArcs carbonArcsOf(const Graph& graph, int threads) {
  const std::size_t n = graph.size();
  CarbonArcs out;
  out.start = hugePageArray<std::size_t>(n + 1, 0);
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a)
      if (graph.isStart(a))
        for (const auto& e : graph.edges(a)) out.start[a + 1] += graph.carbon(e) ? 1 : 0;
  });
  for (std::size_t a = 0; a < n; ++a) out.start[a + 1] += out.start[a];
  out.arcs.reserve(std::max<std::size_t>(out.start[n], LargeBufferAllocator<Arc>::threshold / sizeof(Arc)));
  out.arcs.resize(out.start[n]);
  std::vector<std::uint8_t> repeated(chunkCount(n, atomsPerChunk), 0);
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      if (!graph.isStart(a)) continue;
      std::size_t k = out.start[a];
      for (const auto& e : graph.edges(a))
        if (graph.carbon(e)) out.arcs[k++] = {e.neighbour, rankOf(e.neighbour), graph.shift(e)};
      // Highest rank first: a search takes an atom's arcs up to the first below its start.
      std::sort(out.arcs.begin() + static_cast<std::ptrdiff_t>(out.start[a]),
                out.arcs.begin() + static_cast<std::ptrdiff_t>(k),
                [](const Arc& l, const Arc& r) { return l.rank > r.rank; });
      // Ranks differ between atoms, so the bonds to one neighbour sit side by side.
      for (std::size_t i = out.start[a] + 1; i < k; ++i)
        if (out.arcs[i].neighbour == out.arcs[i - 1].neighbour) repeated[chunk] = 1;
    }
  });
  out.repeatedNeighbours = std::find(repeated.begin(), repeated.end(), 1) != repeated.end();
  return out;
}

/// Lattice images of atoms met by one search, found by atom: a stamp and a first image per atom of
/// the network, further images of one atom chained through their entries' `nextImage`. The table
/// is made on first use, as some searches never need theirs.
class ImageIndex {
 public:
  explicit ImageIndex(std::size_t atoms) : atoms_(atoms) {}

  void clear() {
    if (slots_.empty()) slots_ = hugePageArray(atoms_, Slot{});
    if (++generation_ == 0) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
      generation_ = 1;
    }
  }

  /// The number of the entry for the image, -1 when there is none.
  template <class Entries>
  std::int32_t find(const Entries& entries, std::int32_t atom, PackedShift shift) const {
    const Slot& slot = slots_[static_cast<std::size_t>(atom)];
    if (slot.stamp != generation_) return -1;
    for (std::int32_t k = slot.first; k != -1; k = entries[static_cast<std::size_t>(k)].nextImage)
      if (entries[static_cast<std::size_t>(k)].shift == shift) return k;
    return -1;
  }

  /// Files entry k (not yet filed): it takes the head of its atom's chain.
  template <class Entries>
  void add(Entries& entries, std::int32_t atom, std::int32_t k) {
    Slot& slot = slots_[static_cast<std::size_t>(atom)];
    entries[static_cast<std::size_t>(k)].nextImage = slot.stamp == generation_ ? slot.first : -1;
    slot = {generation_, k};
  }

 private:
  struct Slot {
    std::uint32_t stamp = 0;
    std::int32_t first = -1;
  };
  std::size_t atoms_;
  LargeBuffer<Slot> slots_;
  std::uint32_t generation_ = 0;
};

/// The rings owned by one start atom at a time.
///
/// A breadth-first search from the start (at shift zero) through atoms that rank above it gives each
/// image met its depth and the images before it on a shortest way there. A ring of even size 2L
/// owned by the start is two such ways to one image at depth L that share no other image; of odd
/// size 2L + 1, two ways to bonded images at depth L. Each candidate is then checked in the whole
/// network: a cycle is a ring when no pair of opposite atoms (around the cycle half its size apart)
/// is closer than that, since any shortcut between two of its atoms would also shorten the way from
/// one of them to the atom opposite.
class RingSearch {
 public:
  using Edge = Arc;
  using Graph = CarbonArcs;

  RingSearch(const Graph& graph, int maxSize, SearchBudget& budget)
      : graph_(graph),
        maxSize_(maxSize),
        depth_(maxSize / 2),
        budget_(budget),
        index_(graph.size()),
        ballIndex_(graph.size()),
        otherIndex_(graph.size()) {}

  /// Hands each ring owned by s to emit(atoms, shifts, size): its atoms by input index, written
  /// canonically, with the shifts of their images relative to the first; rings come by size, then
  /// atoms, then shifts.
  template <class Emit>
  void ringsFrom(std::int32_t s, Emit&& emit) {
    start_ = s;
    startRank_ = rankOf(s);
    startSteps_ = 0.0;
    found_.clear();
    foundAtoms_.clear();
    foundShifts_.clear();
    if (!onCycles(s)) return;
    explore();
    for (int l = 2; l <= depth_; ++l) evenCandidates(l);
    for (const auto& [t, u] : sameLevel_) oddCandidates(t, u);
    if (found_.empty()) return;
    if (found_.size() > 1) {
      std::sort(found_.begin(), found_.end(), [&](const Found& l, const Found& r) { return less(l, r); });
      found_.erase(std::unique(found_.begin(), found_.end(),
                               [&](const Found& l, const Found& r) { return !less(l, r) && !less(r, l); }),
                   found_.end());
    }
    for (const Found& f : found_) emit(foundAtoms_.data() + f.offset, foundShifts_.data() + f.offset, f.size);
  }

  /// Reports the work not yet reported.
  void finish() {
    budget_.report(steps_);
    steps_ = 0.0;
  }

 private:
  struct Node {
    std::int32_t atom;
    std::int32_t depth;
    PackedShift shift;
    std::int32_t nextImage = -1;
    std::int32_t ringPosition = -1;  ///< in the cycle being checked
    std::int32_t firstParent = -1;  ///< into links_
    std::int32_t parents = 0;
    std::int32_t pathsBegin = -1;  ///< into paths_, once asked for
    std::int32_t pathCount = 0;
  };
  struct Link {
    std::int32_t parent;
    std::int32_t next;
  };
  /// An image of a check's ball.
  struct Image {
    std::int32_t atom;
    PackedShift shift;
    std::int32_t nextImage = -1;
  };
  /// A ring recorded: its atoms and shifts from offset on in foundAtoms_ and foundShifts_.
  struct Found {
    std::size_t offset;
    std::size_t size;
  };

  bool less(const Found& l, const Found& r) const {
    if (l.size != r.size) return l.size < r.size;
    const std::int32_t* a = foundAtoms_.data() + l.offset;
    const std::int32_t* b = foundAtoms_.data() + r.offset;
    for (std::size_t k = 0; k < l.size; ++k)
      if (a[k] != b[k]) return a[k] < b[k];
    const PackedShift* x = foundShifts_.data() + l.offset;
    const PackedShift* y = foundShifts_.data() + r.offset;
    return std::lexicographical_compare(x, x + l.size, y, y + r.size);
  }

  void spend(double steps) {
    steps_ += steps;
    startSteps_ += steps;
    if (startSteps_ > stepsPerStart) budget_.refuse(stepsPerStart);
    if (steps_ >= stepsBetweenReports) finish();
  }

  /// Whether the search may enter the arc's neighbour: an atom of higher rank or an image of the
  /// start (the only atom of the same rank).
  bool enters(const Arc& e) const { return e.rank >= startRank_; }

  /// Whether the atom has two bonds to atoms the search may enter: one that has not is at most the
  /// end of a way, never on a cycle, and leaving it out changes no shortest way between the others.
  bool onCycles(std::int32_t atom) const {
    const auto arcs = graph_.edges(static_cast<std::size_t>(atom));
    return arcs.size() >= 2 && enters(arcs[1]);
  }

  /// The search from the start, noting bonds between images of one depth as it goes; the last depth
  /// is only scanned for those, and only when odd rings reach it.
  void explore() {
    nodes_.clear();
    links_.clear();
    paths_.clear();
    sameLevel_.clear();
    index_.clear();
    nodes_.push_back({start_, 0, zeroShift});
    index_.add(nodes_, start_, 0);
    levels_.assign({0, 1});
    const int oddDepth = (maxSize_ - 1) / 2;
    for (int d = 0; d <= depth_; ++d) {
      const bool grow = d < depth_;
      if (!grow && d > oddDepth) break;
      const std::size_t begin = levels_[static_cast<std::size_t>(d)], end = nodes_.size();
      double scanned = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        const std::int32_t atom = nodes_[i].atom;
        for (const Edge& e : graph_.edges(static_cast<std::size_t>(atom))) {
          scanned += 1.0;
          if (!enters(e)) break;
          if (!onCycles(e.neighbour)) continue;
          const PackedShift shift = plus(nodes_[i].shift, e.shift);
          std::int32_t found = index_.find(nodes_, e.neighbour, shift);
          if (found == -1) {
            if (!grow) continue;
            found = static_cast<std::int32_t>(nodes_.size());
            nodes_.push_back({e.neighbour, d + 1, shift});
            index_.add(nodes_, e.neighbour, found);
          }
          Node& n = nodes_[static_cast<std::size_t>(found)];
          if (n.depth == d) {
            if (found > static_cast<std::int32_t>(i) && d >= 1 && d <= oddDepth)
              sameLevel_.push_back({static_cast<std::int32_t>(i), found});
            continue;
          }
          // Bonds repeated between two images give no second way.
          if (n.depth != d + 1 || (n.firstParent != -1 && links_[static_cast<std::size_t>(n.firstParent)].parent ==
                                                              static_cast<std::int32_t>(i)))
            continue;
          links_.push_back({static_cast<std::int32_t>(i), n.firstParent});
          n.firstParent = static_cast<std::int32_t>(links_.size() - 1);
          ++n.parents;
        }
      }
      spend(scanned + stepsPerImage * static_cast<double>(nodes_.size() - end));
      if (grow) levels_.push_back(nodes_.size());
    }
  }

  /// The shortest ways from the start to node t, each depth(t) + 1 nodes, back to back in paths_.
  std::pair<std::int32_t, std::int32_t> pathsOf(std::int32_t t) {
    Node& node = nodes_[static_cast<std::size_t>(t)];
    if (node.pathsBegin != -1) return {node.pathsBegin, node.pathCount};
    if (node.depth == 0) {
      node.pathsBegin = static_cast<std::int32_t>(paths_.size());
      node.pathCount = 1;
      paths_.push_back(t);
      return {node.pathsBegin, 1};
    }
    for (std::int32_t l = node.firstParent; l != -1; l = links_[static_cast<std::size_t>(l)].next)
      pathsOf(links_[static_cast<std::size_t>(l)].parent);
    const Node& n = nodes_[static_cast<std::size_t>(t)];
    const auto length = static_cast<std::size_t>(n.depth) + 1;
    const auto begin = static_cast<std::int32_t>(paths_.size());
    std::int32_t count = 0;
    for (std::int32_t l = n.firstParent; l != -1; l = links_[static_cast<std::size_t>(l)].next) {
      const Node& p = nodes_[static_cast<std::size_t>(links_[static_cast<std::size_t>(l)].parent)];
      spend(stepsPerPathStep * static_cast<double>(p.pathCount) * static_cast<double>(length));
      for (std::int32_t k = 0; k < p.pathCount; ++k) {
        const std::size_t from = static_cast<std::size_t>(p.pathsBegin) + static_cast<std::size_t>(k) * (length - 1);
        for (std::size_t j = 0; j + 1 < length; ++j) paths_.push_back(paths_[from + j]);
        paths_.push_back(t);
        ++count;
      }
    }
    nodes_[static_cast<std::size_t>(t)].pathsBegin = begin;
    nodes_[static_cast<std::size_t>(t)].pathCount = count;
    return {begin, count};
  }

  const std::int32_t* path(std::int32_t begin, std::int32_t k, int depth) const {
    return paths_.data() + begin + static_cast<std::size_t>(k) * static_cast<std::size_t>(depth + 1);
  }

  /// Rings of size 2l: two ways to one image t at depth l, through different images before it.
  void evenCandidates(int l) {
    for (std::size_t t = levels_[static_cast<std::size_t>(l)]; t < levels_[static_cast<std::size_t>(l) + 1]; ++t) {
      if (nodes_[t].parents < 2) continue;
      for (std::int32_t a = nodes_[t].firstParent; a != -1; a = links_[static_cast<std::size_t>(a)].next)
        for (std::int32_t b = links_[static_cast<std::size_t>(a)].next; b != -1; b = links_[static_cast<std::size_t>(b)].next)
          pairWays(links_[static_cast<std::size_t>(a)].parent, links_[static_cast<std::size_t>(b)].parent, l - 1,
                   static_cast<std::int32_t>(t), -1);
    }
  }

  /// Rings of size 2l + 1 through the bond between images t and u at depth l.
  void oddCandidates(std::int32_t t, std::int32_t u) {
    const int l = nodes_[static_cast<std::size_t>(t)].depth;
    if (l == 1) {
      pairWays(0, 0, 0, t, u);
      return;
    }
    for (std::int32_t a = nodes_[static_cast<std::size_t>(t)].firstParent; a != -1; a = links_[static_cast<std::size_t>(a)].next)
      for (std::int32_t b = nodes_[static_cast<std::size_t>(u)].firstParent; b != -1;
           b = links_[static_cast<std::size_t>(b)].next) {
        const std::int32_t pt = links_[static_cast<std::size_t>(a)].parent;
        const std::int32_t pu = links_[static_cast<std::size_t>(b)].parent;
        if (pt != pu) pairWays(pt, pu, l - 1, t, u);
      }
  }

  /// Every pair of a way to image x and a way to image y (both at depth l, different unless l is 0)
  /// that share no image after the start, closed through t (and u, for an odd ring) into a cycle.
  void pairWays(std::int32_t x, std::int32_t y, int l, std::int32_t t, std::int32_t u) {
    const auto [xBegin, xCount] = pathsOf(x);
    const auto [yBegin, yCount] = pathsOf(y);
    for (std::int32_t i = 0; i < xCount; ++i)
      for (std::int32_t j = 0; j < yCount; ++j) {
        spend(1.0);
        const std::int32_t* p = path(xBegin, i, l);
        const std::int32_t* q = path(yBegin, j, l);
        if (!disjoint(p, q, l)) continue;
        ring_.clear();
        for (int k = 0; k <= l; ++k) ring_.push_back(p[k]);
        ring_.push_back(t);
        if (u != -1) ring_.push_back(u);
        for (int k = l; k >= 1; --k) ring_.push_back(q[k]);
        consider();
      }
  }

  static bool disjoint(const std::int32_t* p, const std::int32_t* q, int l) {
    for (int k = 1; k < l; ++k)
      if (p[k] == q[k]) return false;
    return true;
  }

  /// Keeps the cycle in ring_ when no two of its atoms have a shorter way between them than round
  /// it. Ways of one or two bonds are looked for first, among the bonds of the cycle's own atoms: they
  /// are all a cycle of up to seven atoms can have, and what rules out most longer ones.
  void consider() {
    const auto n = static_cast<int>(ring_.size());
    for (int k = 0; k < n; ++k) nodes_[static_cast<std::size_t>(ring_[static_cast<std::size_t>(k)])].ringPosition = k;
    const bool noShortcut = !shortcutOfTwo(n);
    for (const std::int32_t r : ring_) nodes_[static_cast<std::size_t>(r)].ringPosition = -1;
    if (!noShortcut) return;
    const int half = n / 2;
    if (half >= 4) {
      // An even cycle has half as many opposite pairs as atoms, an odd one as many.
      const int pairs = n % 2 == 0 ? half : n;
      for (int i = 0; i < pairs; ++i)
        if (closerThan(ring_[static_cast<std::size_t>(i)], ring_[static_cast<std::size_t>((i + half) % n)], half))
          return;
    }
    record();
  }

  /// Whether two atoms of the cycle in ring_ (ring positions filed) are joined by a bond, or by two
  /// bonds through an atom off the cycle, when the cycle takes more.
  bool shortcutOfTwo(int n) {
    auto apart = [n](int i, int j) {
      const int d = i > j ? i - j : j - i;
      return std::min(d, n - d);
    };
    outside_.clear();
    double scanned = 0.0;
    for (int k = 0; k < n; ++k) {
      const Node& node = nodes_[static_cast<std::size_t>(ring_[static_cast<std::size_t>(k)])];
      for (const Edge& e : graph_.edges(static_cast<std::size_t>(node.atom))) {
        scanned += 1.0;
        const PackedShift shift = plus(node.shift, e.shift);
        const std::int32_t found = index_.find(nodes_, e.neighbour, shift);
        const std::int32_t position = found == -1 ? -1 : nodes_[static_cast<std::size_t>(found)].ringPosition;
        if (position != -1) {
          if (apart(k, position) > 1) {
            spend(scanned);
            return true;
          }
          continue;
        }
        for (const Outside& o : outside_)
          if (o.atom == e.neighbour && o.shift == shift && apart(k, o.position) > 2) {
            spend(scanned);
            return true;
          }
        outside_.push_back({e.neighbour, shift, k});
      }
    }
    spend(scanned);
    return false;
  }

  /// Whether the images (nodes of the search) are joined by fewer than d bonds in the whole network:
  /// balls of radius a around u and d - 1 - a around w meet.
  bool closerThan(std::int32_t u, std::int32_t w, int d) {
    const int a = d / 2, b = d - 1 - a;
    const Node& nu = nodes_[static_cast<std::size_t>(u)];
    const Node& nw = nodes_[static_cast<std::size_t>(w)];
    ball(nu.atom, nu.shift, a, ballIndex_, ball_);
    if (b == 0) return ballIndex_.find(ball_, nw.atom, nw.shift) != -1;
    ball(nw.atom, nw.shift, b, otherIndex_, other_);
    double compared = 0.0;
    for (const Image& image : other_) {
      compared += 1.0;
      if (ballIndex_.find(ball_, image.atom, image.shift) != -1) {
        spend(compared);
        return true;
      }
    }
    spend(compared);
    return false;
  }

  /// Every image within `radius` bonds of (atom, shift) in the whole network.
  void ball(std::int32_t atom, PackedShift shift, int radius, ImageIndex& index, std::vector<Image>& out) {
    out.clear();
    index.clear();
    out.push_back({atom, shift});
    index.add(out, atom, 0);
    std::size_t begin = 0;
    for (int d = 0; d < radius; ++d) {
      const std::size_t end = out.size();
      double scanned = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        const std::int32_t from = out[i].atom;
        for (const Edge& e : graph_.edges(static_cast<std::size_t>(from))) {
          scanned += 1.0;
            const PackedShift s = plus(out[i].shift, e.shift);
          if (index.find(out, e.neighbour, s) != -1) continue;
          out.push_back({e.neighbour, s});
          index.add(out, e.neighbour, static_cast<std::int32_t>(out.size() - 1));
        }
      }
      spend(scanned + stepsPerImage * static_cast<double>(out.size() - end));
      begin = end;
    }
  }

  /// The ring in ring_ written canonically: from an image of its smallest input atom, in the
  /// direction that gives the smallest atom list, then the smallest shifts.
  void record() {
    const std::size_t n = ring_.size();
    std::int32_t smallest = graph_.input(nodes_[static_cast<std::size_t>(ring_[0])].atom);
    for (std::int32_t r : ring_)
      smallest = std::min(smallest, graph_.input(nodes_[static_cast<std::size_t>(r)].atom));
    const Found best{foundAtoms_.size(), n};
    const Found candidate{foundAtoms_.size() + n, n};
    foundAtoms_.resize(foundAtoms_.size() + 2 * n);
    foundShifts_.resize(foundShifts_.size() + 2 * n);
    bool first = true;
    for (std::size_t from = 0; from < n; ++from) {
      if (graph_.input(nodes_[static_cast<std::size_t>(ring_[from])].atom) != smallest) continue;
      const PackedShift origin = nodes_[static_cast<std::size_t>(ring_[from])].shift;
      for (const bool forward : {true, false}) {
        const Found& into = first ? best : candidate;
        for (std::size_t k = 0; k < n; ++k) {
          const Node& node = nodes_[static_cast<std::size_t>(ring_[forward ? (from + k) % n : (from + n - k) % n])];
          foundAtoms_[into.offset + k] = graph_.input(node.atom);
          foundShifts_[into.offset + k] = minus(node.shift, origin);
        }
        if (!first && less(candidate, best)) {
          std::copy_n(foundAtoms_.begin() + static_cast<std::ptrdiff_t>(candidate.offset), n,
                      foundAtoms_.begin() + static_cast<std::ptrdiff_t>(best.offset));
          std::copy_n(foundShifts_.begin() + static_cast<std::ptrdiff_t>(candidate.offset), n,
                      foundShifts_.begin() + static_cast<std::ptrdiff_t>(best.offset));
        }
        first = false;
      }
    }
    foundAtoms_.resize(best.offset + n);
    foundShifts_.resize(best.offset + n);
    spend(static_cast<double>(4 * n * n));
    found_.push_back(best);
  }

  const Graph& graph_;
  int maxSize_;
  int depth_;
  SearchBudget& budget_;
  std::int32_t start_ = 0;
  std::uint32_t startRank_ = 0;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
  std::vector<std::size_t> levels_;  ///< nodes of depth d: [levels_[d], levels_[d + 1])
  std::vector<std::pair<std::int32_t, std::int32_t>> sameLevel_;  ///< bonded nodes of one depth
  std::vector<std::int32_t> paths_;
  ImageIndex index_;
  std::vector<std::int32_t> ring_;
  std::vector<Image> ball_, other_;
  struct Outside {
    std::int32_t atom;
    PackedShift shift;
    std::int32_t position;  ///< of the ring atom it is bonded to
  };
  std::vector<Outside> outside_;
  ImageIndex ballIndex_, otherIndex_;
  std::vector<Found> found_;
  std::vector<std::int32_t> foundAtoms_;
  std::vector<PackedShift> foundShifts_;
  double steps_ = 0.0;       ///< not yet reported to the budget
  double startSteps_ = 0.0;  ///< spent on the current start atom
};

void checkMaxSize(int maxSize) {
  if (maxSize < 3 || maxSize > maximumRingSize)
    detail::fail("The largest ring size must be between 3 and " + std::to_string(maximumRingSize) + ", not " +
                 std::to_string(maxSize) + ".");
}

/// The rings of each chunk of start atoms, in the order the searches emit them.
struct ChunkRings {
  std::vector<std::int32_t> atoms;
  std::vector<PackedShift> shifts;  ///< per atom, when the rings keep them
  std::vector<std::size_t> offsets{0};
};

LatticeShift unpack(PackedShift s) {
  constexpr PackedShift mask = (PackedShift{1} << 21) - 1;
  return {static_cast<std::int64_t>(s >> 42) - shiftBias, static_cast<std::int64_t>((s >> 21) & mask) - shiftBias,
          static_cast<std::int64_t>(s & mask) - shiftBias};
}

RingStatistics collectRings(const CarbonArcs& graph, std::size_t atomCount, int maxSize, int threads) {
  const std::size_t n = graph.size();
  std::vector<std::size_t> starts(chunkCount(n, startsPerChunk), 0);
  forEachChunk(n, startsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) starts[chunk] += graph.isStart(a) ? 1 : 0;
  });
  SearchBudget budget{static_cast<double>(std::accumulate(starts.begin(), starts.end(), std::size_t{0})), maxSize};

  std::vector<ChunkRings> chunks(starts.size());
  // A search holds a few bytes per atom of the network: one per thread, not one per chunk.
  tbb::enumerable_thread_specific<std::unique_ptr<RingSearch>> searches;
  forEachChunk(n, startsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    std::unique_ptr<RingSearch>& search = searches.local();
    if (!search) search = std::make_unique<RingSearch>(graph, maxSize, budget);
    ChunkRings& out = chunks[chunk];
    for (std::size_t s = begin; s < end; ++s)
      if (graph.isStart(s))
        search->ringsFrom(static_cast<std::int32_t>(s),
                          [&](const std::int32_t* atoms, const PackedShift* shifts, std::size_t size) {
                            out.atoms.insert(out.atoms.end(), atoms, atoms + size);
                            if (graph.repeatedNeighbours) out.shifts.insert(out.shifts.end(), shifts, shifts + size);
                            out.offsets.push_back(out.atoms.size());
                          });
  });
  for (auto& search : searches)
    if (search) search->finish();

  RingStatistics result;
  result.maxSize = maxSize;
  result.counts.assign(static_cast<std::size_t>(maxSize - 2), 0);
  std::size_t total = 0, totalAtoms = 0;
  for (const ChunkRings& c : chunks) {
    total += c.offsets.size() - 1;
    totalAtoms += c.atoms.size();
  }
  // Every ring in one list, sorted by size and atoms (the first three in the key, the rest looked
  // up on a tie); rings of one atom list, which one search emits in order of their shifts, keep the
  // order they came in.
  struct Ref {
    std::uint64_t sizeAndFirst;
    std::uint64_t secondAndThird;
    std::uint32_t chunk;
    std::uint32_t index;
  };
  LargeBuffer<Ref> order;
  order.reserve(total);
  for (std::size_t c = 0; c < chunks.size(); ++c)
    for (std::size_t r = 0; r + 1 < chunks[c].offsets.size(); ++r) {
      const std::int32_t* a = chunks[c].atoms.data() + chunks[c].offsets[r];
      const std::size_t size = chunks[c].offsets[r + 1] - chunks[c].offsets[r];
      order.push_back({(static_cast<std::uint64_t>(size) << 32) | static_cast<std::uint32_t>(a[0]),
                       (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a[1])) << 32) |
                           static_cast<std::uint32_t>(a[2]),
                       static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)});
    }
  auto atomsOf = [&](const Ref& ref) {
    const ChunkRings& c = chunks[ref.chunk];
    return std::span<const std::int32_t>(c.atoms.data() + c.offsets[ref.index],
                                         c.atoms.data() + c.offsets[ref.index + 1]);
  };
  sortOn(threads, order.begin(), order.end(), [&](const Ref& l, const Ref& r) {
    if (l.sizeAndFirst != r.sizeAndFirst) return l.sizeAndFirst < r.sizeAndFirst;
    if (l.secondAndThird != r.secondAndThird) return l.secondAndThird < r.secondAndThird;
    const auto a = atomsOf(l), b = atomsOf(r);
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin());
    if (x != a.end()) return *x < *y;
    return l.chunk != r.chunk ? l.chunk < r.chunk : l.index < r.index;
  });

  // The result's arrays are plain vectors: their pages are offered as huge ones before first use.
  auto reserveLarge = [](auto& v, std::size_t count) {
    v.reserve(count);
    adviseHugePages(v.data(), count * sizeof(v[0]));
  };
  reserveLarge(result.ringAtoms, totalAtoms);
  reserveLarge(result.ringOffsets, total + 1);
  if (graph.repeatedNeighbours) result.ringShifts.reserve(totalAtoms);
  for (const Ref& ref : order) {
    const auto atoms = atomsOf(ref);
    if (graph.repeatedNeighbours) {
      const ChunkRings& c = chunks[ref.chunk];
      for (std::size_t k = c.offsets[ref.index]; k < c.offsets[ref.index + 1]; ++k)
        result.ringShifts.push_back(unpack(c.shifts[k]));
    }
    result.ringAtoms.insert(result.ringAtoms.end(), atoms.begin(), atoms.end());
    result.ringOffsets.push_back(result.ringAtoms.size());
    ++result.counts[atoms.size() - 3];
  }
  // Per-atom counts only for the sizes there are rings of.
  result.atomRingCounts.resize(static_cast<std::size_t>(maxSize - 2));
  for (std::size_t k = 0; k < result.counts.size(); ++k)
    if (result.counts[k] > 0) {
      reserveLarge(result.atomRingCounts[k], atomCount);
      result.atomRingCounts[k].resize(atomCount, 0);
    }
  for (std::size_t r = 0; r + 1 < result.ringOffsets.size(); ++r) {
    std::vector<std::int32_t>& column = result.atomRingCounts[result.ringOffsets[r + 1] - result.ringOffsets[r] - 3];
    for (std::size_t k = result.ringOffsets[r]; k < result.ringOffsets[r + 1]; ++k)
      ++column[static_cast<std::size_t>(result.ringAtoms[k])];
  }
  return result;
}

}  // namespace

RingStatistics findShortestPathRings(const Structure& frame, int maxSize, const AnalysisOptions& options) {
  checkMaxSize(maxSize);
  if (options.threads < 1)
    detail::fail("The analysis needs at least one thread, not " + std::to_string(options.threads) + ".");
  checkBondCutoffs(options.bondCutoffs);
  const std::size_t n = frame.atoms.size();
  if (n == 0) {
    RingStatistics empty;
    empty.maxSize = maxSize;
    empty.counts.assign(static_cast<std::size_t>(maxSize - 2), 0);
    empty.atomRingCounts.resize(static_cast<std::size_t>(maxSize - 2));
    return empty;
  }
  return detail::shortestPathRingsOf(buildBondNetwork(frame, detail::bondRuleOf(options), options.threads), n,
                                     maxSize, options.threads);
}

RingStatistics detail::shortestPathRingsOf(const BondNetwork& network, std::size_t atomCount, int maxSize,
                                           int threads) {
  checkMaxSize(maxSize);
  NetworkGraph graph{network, {}};
  for (const LatticeShift& shift : network.shifts) {
    checkBondShift(shift);
    graph.packed.push_back(pack(shift));
  }
  CarbonArcs arcs = carbonArcsOf(graph, threads);
  arcs.original = network.original.data();
  return collectRings(arcs, atomCount, maxSize, threads);
}

RingStatistics findShortestPathRings(const CarbonGraph& graph, int maxSize) {
  checkMaxSize(maxSize);
  for (const std::vector<CarbonEdge>& edges : graph)
    for (const CarbonEdge& e : edges) checkBondShift(e.shift);
  return collectRings(carbonArcsOf(PublicGraph{graph}, 1), graph.size(), maxSize, 1);
}

}  // namespace tarvelo::core
