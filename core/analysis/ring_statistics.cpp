#include "tarvelo/analysis/ring_statistics.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <string>

namespace tarvelo::core {
namespace {

// Work allowed per bonded carbon (plus a fixed allowance), counted in edges scanned and path steps
// stored, with each candidate cycle costing as much as its checks. A graphene sheet needs about a
// thousand per carbon up to size 12, amorphous three- and four-connected networks some ten
// thousands; the work grows with the degree to the power of half the largest size.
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

/// The public graph: lists hold carbon bonds only, atoms are their own input indices.
struct PublicGraph {
  using Edge = CarbonEdge;
  const CarbonGraph& graph;

  std::size_t size() const { return graph.size(); }
  std::span<const Edge> edges(std::size_t a) const { return graph[a]; }
  bool carbon(const Edge&) const { return true; }
  bool isStart(std::size_t a) const { return !graph[a].empty(); }
  std::int32_t input(std::int32_t a) const { return a; }
  const LatticeShift& shift(const Edge& e) const { return e.shift; }
};

/// The bond network: lists hold every bond of an atom, the search follows carbon–carbon bonds.
struct NetworkGraph {
  using Edge = BondNetwork::Edge;
  const BondNetwork& network;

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
  const LatticeShift& shift(const Edge& e) const { return network.shifts[static_cast<std::size_t>(e.shift)]; }
};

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

std::uint64_t hashOf(std::int32_t atom, const LatticeShift& s) {
  std::uint64_t h = static_cast<std::uint32_t>(atom) * 0x9e3779b97f4a7c15ULL;
  h ^= static_cast<std::uint64_t>(s.na) * 0xc2b2ae3d27d4eb4fULL;
  h ^= static_cast<std::uint64_t>(s.nb) * 0x165667b19e3779f9ULL;
  h ^= static_cast<std::uint64_t>(s.nc) * 0x27d4eb2f165667c5ULL;
  return h ^ (h >> 29);
}

/// Lattice images of atoms met by one search, each with its number in the search's own list.
class ImageTable {
 public:
  template <class Nodes>
  std::int32_t find(const Nodes& nodes, std::int32_t atom, const LatticeShift& shift) const {
    for (std::size_t k = hashOf(atom, shift) & mask_;; k = (k + 1) & mask_) {
      if (slots_[k].generation != generation_) return -1;
      const auto& n = nodes[static_cast<std::size_t>(slots_[k].node)];
      if (n.atom == atom && n.shift == shift) return slots_[k].node;
    }
  }

  /// Adds the image (not yet in the table) as node number `node`.
  template <class Nodes>
  void add(const Nodes& nodes, std::int32_t atom, const LatticeShift& shift, std::int32_t node) {
    if (2 * (used_ + 1) > slots_.size()) grow(nodes);
    put(hashOf(atom, shift), node);
    ++used_;
  }

  void clear() {
    used_ = 0;
    if (++generation_ == 0) {
      for (Slot& s : slots_) s.generation = 0;
      generation_ = 1;
    }
  }

 private:
  struct Slot {
    std::uint32_t generation = 0;
    std::int32_t node = 0;
  };

  void put(std::uint64_t hash, std::int32_t node) {
    std::size_t k = hash & mask_;
    while (slots_[k].generation == generation_) k = (k + 1) & mask_;
    slots_[k] = {generation_, node};
  }

  template <class Nodes>
  void grow(const Nodes& nodes) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.generation == generation_) {
        const auto& n = nodes[static_cast<std::size_t>(s.node)];
        put(hashOf(n.atom, n.shift), s.node);
      }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
  std::uint32_t generation_ = 1;
};

/// A ring as its owner's search writes it: the atoms by input index in canonical order and, to tell
/// apart rings of one atom list in tiny cells, their lattice shifts relative to the first.
struct FoundRing {
  std::vector<std::int32_t> atoms;
  std::vector<LatticeShift> shifts;
};

bool shiftLess(const LatticeShift& l, const LatticeShift& r) {
  if (l.na != r.na) return l.na < r.na;
  if (l.nb != r.nb) return l.nb < r.nb;
  return l.nc < r.nc;
}

bool foundLess(const FoundRing& l, const FoundRing& r) {
  if (l.atoms.size() != r.atoms.size()) return l.atoms.size() < r.atoms.size();
  if (l.atoms != r.atoms) return l.atoms < r.atoms;
  return std::lexicographical_compare(l.shifts.begin(), l.shifts.end(), r.shifts.begin(), r.shifts.end(),
                                      shiftLess);
}

bool foundEqual(const FoundRing& l, const FoundRing& r) { return l.atoms == r.atoms && l.shifts == r.shifts; }

/// The rings owned by one start atom at a time.
///
/// A breadth-first search from the start (at shift zero) through atoms that rank above it gives each
/// image met its depth and the images before it on a shortest way there. A ring of even size 2L
/// owned by the start is two such ways to one image at depth L that share no other image; of odd
/// size 2L + 1, two ways to bonded images at depth L. Each candidate is then checked in the whole
/// network: a cycle is a ring when no pair of opposite atoms (around the cycle half its size apart)
/// is closer than that, since any shortcut between two of its atoms would also shorten the way from
/// one of them to the atom opposite.
template <class Graph>
class RingSearch {
 public:
  using Edge = typename Graph::Edge;

  RingSearch(const Graph& graph, int maxSize, SearchBudget& budget)
      : graph_(graph), maxSize_(maxSize), depth_(maxSize / 2), budget_(budget) {}

  /// Hands each ring owned by s to emit(const FoundRing&), ascending as foundLess orders them.
  template <class Emit>
  void ringsFrom(std::int32_t s, Emit&& emit) {
    start_ = s;
    startRank_ = rankOf(s);
    startSteps_ = 0.0;
    explore();
    found_.clear();
    for (int l = 1; 2 * l + 1 <= maxSize_ || 2 * l <= maxSize_; ++l) {
      if (l >= 2 && 2 * l <= maxSize_) evenCandidates(l);
      if (2 * l + 1 <= maxSize_) oddCandidates(l);
    }
    if (found_.empty()) return;
    std::sort(found_.begin(), found_.end(), foundLess);
    for (std::size_t k = 0; k < found_.size(); ++k)
      if (k == 0 || !foundEqual(found_[k], found_[k - 1])) emit(found_[k]);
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
    LatticeShift shift;
    std::int32_t firstParent = -1;  ///< into links_
    std::int32_t parents = 0;
    std::int32_t pathsBegin = -1;  ///< into paths_, once asked for
    std::int32_t pathCount = 0;
  };
  struct Link {
    std::int32_t parent;
    std::int32_t next;
  };
  /// An image of a check's ball: no parents needed.
  struct Image {
    std::int32_t atom;
    LatticeShift shift;
  };

  void spend(double steps) {
    steps_ += steps;
    startSteps_ += steps;
    if (startSteps_ > stepsPerStart) budget_.refuse(stepsPerStart);
    if (steps_ >= stepsBetweenReports) finish();
  }

  bool enters(std::int32_t atom) const { return atom == start_ || rankOf(atom) > startRank_; }

  void explore() {
    nodes_.clear();
    links_.clear();
    paths_.clear();
    table_.clear();
    nodes_.push_back({start_, 0, LatticeShift{}});
    table_.add(nodes_, start_, LatticeShift{}, 0);
    levels_.assign({0, 1});
    for (int d = 0; d < depth_; ++d) {
      const std::size_t begin = levels_[static_cast<std::size_t>(d)], end = nodes_.size();
      double scanned = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        const std::int32_t atom = nodes_[i].atom;
        for (const Edge& e : graph_.edges(static_cast<std::size_t>(atom))) {
          scanned += 1.0;
          if (!graph_.carbon(e) || !enters(e.neighbour)) continue;
          const LatticeShift shift = nodes_[i].shift + graph_.shift(e);
          std::int32_t found = table_.find(nodes_, e.neighbour, shift);
          if (found == -1) {
            found = static_cast<std::int32_t>(nodes_.size());
            nodes_.push_back({e.neighbour, d + 1, shift});
            table_.add(nodes_, e.neighbour, shift, found);
          }
          Node& n = nodes_[static_cast<std::size_t>(found)];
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
      levels_.push_back(nodes_.size());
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

  /// Rings of size 2l: two ways to one image at depth l.
  void evenCandidates(int l) {
    for (std::size_t t = levels_[static_cast<std::size_t>(l)]; t < levels_[static_cast<std::size_t>(l) + 1]; ++t) {
      if (nodes_[t].parents < 2) continue;
      const auto [begin, count] = pathsOf(static_cast<std::int32_t>(t));
      for (std::int32_t i = 0; i < count; ++i)
        for (std::int32_t j = i + 1; j < count; ++j) {
          spend(1.0);
          const std::int32_t* p = path(begin, i, l);
          const std::int32_t* q = path(begin, j, l);
          if (!disjoint(p, q, l)) continue;
          ring_.clear();
          for (int k = 0; k <= l; ++k) ring_.push_back(p[k]);
          for (int k = l - 1; k >= 1; --k) ring_.push_back(q[k]);
          consider();
        }
    }
  }

  /// Rings of size 2l + 1: ways to two bonded images at depth l.
  void oddCandidates(int l) {
    const std::size_t first = levels_[static_cast<std::size_t>(l)], last = levels_[static_cast<std::size_t>(l) + 1];
    for (std::size_t t = first; t < last; ++t) {
      const std::int32_t atom = nodes_[t].atom;
      double scanned = 0.0;
      for (const Edge& e : graph_.edges(static_cast<std::size_t>(atom))) {
        scanned += 1.0;
        if (!graph_.carbon(e) || !enters(e.neighbour)) continue;
        const std::int32_t u = table_.find(nodes_, e.neighbour, nodes_[t].shift + graph_.shift(e));
        if (u <= static_cast<std::int32_t>(t) || static_cast<std::size_t>(u) >= last) continue;
        const auto [tBegin, tCount] = pathsOf(static_cast<std::int32_t>(t));
        const auto [uBegin, uCount] = pathsOf(u);
        for (std::int32_t i = 0; i < tCount; ++i)
          for (std::int32_t j = 0; j < uCount; ++j) {
            spend(1.0);
            const std::int32_t* p = path(tBegin, i, l);
            const std::int32_t* q = path(uBegin, j, l);
            if (!disjoint(p, q, l)) continue;
            ring_.clear();
            for (int k = 0; k <= l; ++k) ring_.push_back(p[k]);
            for (int k = l; k >= 1; --k) ring_.push_back(q[k]);
            consider();
          }
      }
      spend(scanned);
    }
  }

  static bool disjoint(const std::int32_t* p, const std::int32_t* q, int l) {
    for (int k = 1; k < l; ++k)
      if (p[k] == q[k]) return false;
    return true;
  }

  /// Keeps the cycle in ring_ when no two opposite atoms have a shorter way between them.
  void consider() {
    const auto n = static_cast<int>(ring_.size());
    const int half = n / 2;
    // An even cycle has half as many opposite pairs as atoms, an odd one as many.
    const int pairs = n % 2 == 0 ? half : n;
    for (int i = 0; i < pairs; ++i)
      if (closerThan(ring_[static_cast<std::size_t>(i)], ring_[static_cast<std::size_t>((i + half) % n)], half))
        return;
    record();
  }

  /// Whether the images (nodes of the search) are joined by fewer than d bonds in the whole network:
  /// balls of radius a around u and d - 1 - a around w meet.
  bool closerThan(std::int32_t u, std::int32_t w, int d) {
    const int a = d / 2, b = d - 1 - a;
    const Node& nu = nodes_[static_cast<std::size_t>(u)];
    const Node& nw = nodes_[static_cast<std::size_t>(w)];
    ball(nu.atom, nu.shift, a, ballTable_, ball_);
    if (b == 0) return ballTable_.find(ball_, nw.atom, nw.shift) != -1;
    ball(nw.atom, nw.shift, b, otherTable_, other_);
    double compared = 0.0;
    for (const Image& image : other_) {
      compared += 1.0;
      if (ballTable_.find(ball_, image.atom, image.shift) != -1) {
        spend(compared);
        return true;
      }
    }
    spend(compared);
    return false;
  }

  /// Every image within `radius` bonds of (atom, shift) in the whole network.
  void ball(std::int32_t atom, const LatticeShift& shift, int radius, ImageTable& table, std::vector<Image>& out) {
    out.clear();
    table.clear();
    out.push_back({atom, shift});
    table.add(out, atom, shift, 0);
    std::size_t begin = 0;
    double scanned = 0.0;
    for (int d = 0; d < radius; ++d) {
      const std::size_t end = out.size();
      for (std::size_t i = begin; i < end; ++i) {
        const Image from = out[i];
        for (const Edge& e : graph_.edges(static_cast<std::size_t>(from.atom))) {
          scanned += 1.0;
          if (!graph_.carbon(e)) continue;
          const LatticeShift s = from.shift + graph_.shift(e);
          if (table.find(out, e.neighbour, s) != -1) continue;
          out.push_back({e.neighbour, s});
          table.add(out, e.neighbour, s, static_cast<std::int32_t>(out.size() - 1));
        }
      }
      spend(scanned + stepsPerImage * static_cast<double>(out.size() - end));
      scanned = 0.0;
      begin = end;
    }
  }

  /// The ring in ring_ written canonically: from an image of its smallest input atom, in the
  /// direction that gives the smallest atom list, then the smallest shifts.
  void record() {
    const auto n = ring_.size();
    std::int32_t smallest = graph_.input(nodes_[static_cast<std::size_t>(ring_[0])].atom);
    for (std::int32_t r : ring_)
      smallest = std::min(smallest, graph_.input(nodes_[static_cast<std::size_t>(r)].atom));
    FoundRing best, candidate;
    candidate.atoms.resize(n);
    candidate.shifts.resize(n);
    for (std::size_t from = 0; from < n; ++from) {
      if (graph_.input(nodes_[static_cast<std::size_t>(ring_[from])].atom) != smallest) continue;
      const LatticeShift origin = -nodes_[static_cast<std::size_t>(ring_[from])].shift;
      for (const bool forward : {true, false}) {
        for (std::size_t k = 0; k < n; ++k) {
          const Node& node = nodes_[static_cast<std::size_t>(ring_[forward ? (from + k) % n : (from + n - k) % n])];
          candidate.atoms[k] = graph_.input(node.atom);
          candidate.shifts[k] = node.shift + origin;
        }
        if (best.atoms.empty() || foundLess(candidate, best)) best = candidate;
      }
    }
    spend(static_cast<double>(4 * n * n));
    found_.push_back(std::move(best));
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
  std::vector<std::int32_t> paths_;
  ImageTable table_;
  std::vector<std::int32_t> ring_;
  std::vector<Image> ball_, other_;
  ImageTable ballTable_, otherTable_;
  std::vector<FoundRing> found_;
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
  std::vector<std::size_t> offsets{0};
};

template <class Graph>
RingStatistics collectRings(const Graph& graph, std::size_t atomCount, int maxSize, int threads) {
  const std::size_t n = graph.size();
  std::vector<std::size_t> starts(chunkCount(n, startsPerChunk), 0);
  forEachChunk(n, startsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) starts[chunk] += graph.isStart(a) ? 1 : 0;
  });
  SearchBudget budget{static_cast<double>(std::accumulate(starts.begin(), starts.end(), std::size_t{0})), maxSize};

  std::vector<ChunkRings> chunks(starts.size());
  forEachChunk(n, startsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    RingSearch<Graph> search(graph, maxSize, budget);
    ChunkRings& out = chunks[chunk];
    for (std::size_t s = begin; s < end; ++s)
      if (graph.isStart(s))
        search.ringsFrom(static_cast<std::int32_t>(s), [&](const FoundRing& ring) {
          out.atoms.insert(out.atoms.end(), ring.atoms.begin(), ring.atoms.end());
          out.offsets.push_back(out.atoms.size());
        });
    search.finish();
  });

  RingStatistics result;
  result.maxSize = maxSize;
  result.counts.assign(static_cast<std::size_t>(maxSize - 2), 0);
  result.atomRingCounts.assign(atomCount * static_cast<std::size_t>(maxSize - 2), 0);
  std::size_t total = 0, totalAtoms = 0;
  for (const ChunkRings& c : chunks) {
    total += c.offsets.size() - 1;
    totalAtoms += c.atoms.size();
  }
  // Every ring as (chunk, index in chunk) in one list: sorted by size and atoms, ties (rings of one
  // atom list, which one search emits in order of their shifts) kept in the order they came.
  struct Ref {
    std::uint32_t chunk;
    std::uint32_t index;
  };
  std::vector<Ref> order;
  order.reserve(total);
  for (std::size_t c = 0; c < chunks.size(); ++c)
    for (std::size_t r = 0; r + 1 < chunks[c].offsets.size(); ++r)
      order.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)});
  auto atomsOf = [&](const Ref& ref) {
    const ChunkRings& c = chunks[ref.chunk];
    return std::span<const std::int32_t>(c.atoms.data() + c.offsets[ref.index],
                                         c.atoms.data() + c.offsets[ref.index + 1]);
  };
  sortOn(threads, order.begin(), order.end(), [&](const Ref& l, const Ref& r) {
    const auto a = atomsOf(l), b = atomsOf(r);
    if (a.size() != b.size()) return a.size() < b.size();
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin());
    if (x != a.end()) return *x < *y;
    return l.chunk != r.chunk ? l.chunk < r.chunk : l.index < r.index;
  });

  result.ringAtoms.reserve(totalAtoms);
  result.ringOffsets.reserve(total + 1);
  const auto width = static_cast<std::size_t>(maxSize - 2);
  for (const Ref& ref : order) {
    const auto atoms = atomsOf(ref);
    result.ringAtoms.insert(result.ringAtoms.end(), atoms.begin(), atoms.end());
    result.ringOffsets.push_back(result.ringAtoms.size());
    const std::size_t sizeSlot = atoms.size() - 3;
    ++result.counts[sizeSlot];
    for (const std::int32_t a : atoms) ++result.atomRingCounts[static_cast<std::size_t>(a) * width + sizeSlot];
  }
  return result;
}

}  // namespace

RingStatistics findShortestPathRings(const Structure& frame, int maxSize, const AnalysisOptions& options) {
  checkMaxSize(maxSize);
  if (options.threads < 1)
    detail::fail("The analysis needs at least one thread, not " + std::to_string(options.threads) + ".");
  const std::size_t n = frame.atoms.size();
  if (n == 0) {
    RingStatistics empty;
    empty.maxSize = maxSize;
    empty.counts.assign(static_cast<std::size_t>(maxSize - 2), 0);
    return empty;
  }
  const BondNetwork network = buildBondNetwork(frame, bondRadiusFactor, options.threads);
  return collectRings(NetworkGraph{network}, n, maxSize, options.threads);
}

RingStatistics findShortestPathRings(const CarbonGraph& graph, int maxSize) {
  checkMaxSize(maxSize);
  return collectRings(PublicGraph{graph}, graph.size(), maxSize, 1);
}

}  // namespace tarvelo::core
