#include "tarvelo/analysis/detail/ring_search.hpp"

#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <algorithm>
#include <atomic>
#include <span>
#include <string>
#include <utility>

namespace tarvelo::core {
using detail::BondNetwork;
using detail::canonicalKey;
using detail::chunkCount;
using detail::ElementClass;
using detail::forEachChunk;
using detail::forEachRing;
using detail::RingAtoms;
using detail::RingEdges;
using detail::ringSearchChunks;
using detail::RingVisitor;

namespace {

// Work allowed per bonded carbon (plus a fixed allowance), counted in edges scanned, with each
// ring kept costing as much as a thousand: a three-connected sheet needs a few hundred per carbon,
// a six-connected network some tens of thousands, and the work grows with the sixth power of the
// degree. Counting the rings kept bounds the memory as well as the time.
constexpr double stepsPerAtom = 100000.0;
constexpr double stepsAllowance = 1e8;
constexpr double stepsPerRing = 1000.0;
constexpr double stepsPerPath = 256.0;  // a half ring kept, as a ring, costs memory as well as time
// Work a walk does before it tells the others: some tens of microseconds, so that threads seldom
// meet on the shared count.
constexpr double stepsBetweenReports = 262144.0;
constexpr std::size_t startsPerChunk = 4096;

}  // namespace

RingAtoms detail::canonicalKey(const RingAtoms& q) {
  std::size_t m = 0;
  for (std::size_t k = 1; k < 6; ++k)
    if (q[k] < q[m]) m = k;
  const bool forward = q[(m + 1) % 6] < q[(m + 5) % 6];
  RingAtoms key;
  for (std::size_t k = 0; k < 6; ++k) key[k] = q[(forward ? m + k : m + 6 - k) % 6];
  return key;
}

namespace {

/// The work of all walks of one search, shared between threads.
class WalkBudget {
 public:
  explicit WalkBudget(double bondedCarbons) : limit_(stepsPerAtom * bondedCarbons + stepsAllowance) {}

  void report(double steps) {
    if (spent_.fetch_add(steps, std::memory_order_relaxed) + steps > limit_)
      detail::fail("The carbon network is too densely bonded for a ring search (over " +
                   std::to_string(static_cast<std::int64_t>(limit_)) +
                   " walk steps); carbons may sit far too close together.");
  }

 private:
  double limit_;
  std::atomic<double> spent_{0.0};
};

/// The public graph: every list holds carbon bonds only, and atoms are their own input indices.
struct PublicGraph {
  using Edge = CarbonEdge;
  const CarbonGraph& graph;

  std::size_t size() const { return graph.size(); }
  std::span<const Edge> edges(std::size_t a) const { return graph[a]; }
  bool carbon(const Edge&) const { return true; }
  bool isStart(std::size_t a) const { return !graph[a].empty(); }
  std::int32_t input(std::int32_t a) const { return a; }
  const LatticeShift& shift(const Edge& e) const { return e.shift; }
  /// Whether edge l comes before edge r in the list of atom a.
  bool before(std::size_t, const Edge& l, const Edge& r) const { return &l < &r; }
};

/// The bond network: lists hold every bond of an atom, the walk follows carbon–carbon bonds.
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
  /// Whether edge l comes before edge r in findNeighbourPairs' order of the list of atom a.
  bool before(std::size_t a, const Edge& l, const Edge& r) const { return network.before(a, l, r); }
};

/// All six-rings whose smallest atom by input index is the start atom s, as findCarbonRings defines
/// them. A ring is first met from its smallest atom, so the walk never enters an atom below s; each
/// ring closes once per direction and the first closure in walk order is the one kept.
template <class Graph>
class RingWalk {
 public:
  using Edge = typename Graph::Edge;
  using Edges = std::array<const Edge*, 6>;

  RingWalk(const Graph& graph, WalkBudget& budget) : graph_(graph), budget_(budget) {}

  /// Hands each ring to visit(input atoms, atoms, edges) in ascending key order.
  template <class Visit>
  void ringsFrom(std::int32_t s, Visit&& visit) {
    start_ = s;
    startInput_ = graph_.input(s);
    closures_.clear();
    nearStart_.clear();
    for (const Edge& e : graph_.edges(static_cast<std::size_t>(s)))
      if (graph_.carbon(e)) nearStart_.push_back(e.neighbour);
    path_[0] = s;
    walk(1, LatticeShift{});
    std::stable_sort(closures_.begin(), closures_.end(),
                     [](const Closure& l, const Closure& r) { return l.key < r.key; });
    for (std::size_t k = 0; k < closures_.size(); ++k)
      if (k == 0 || closures_[k].key != closures_[k - 1].key)
        visit(closures_[k].input, closures_[k].atoms, closures_[k].edges);
  }

  /// Hands the ring of the given atoms (input indices, and the same atoms as the graph numbers
  /// them, both in ring order) to visit as the walk from its smallest atom in input order keeps it:
  /// where two of its atoms are joined by more than one bond, that walk decides its direction and
  /// bonds.
  template <class Visit>
  void ringOf(const RingAtoms& input, const RingAtoms& atoms, Visit&& visit) {
    const RingAtoms key = canonicalKey(input);
    std::size_t smallest = 0;
    for (std::size_t k = 1; k < 6; ++k)
      if (input[k] < input[smallest]) smallest = k;
    bool found = false;
    ringsFrom(atoms[smallest], [&](const RingAtoms& listed, const RingAtoms& walked, const Edges& edges) {
      if (found || canonicalKey(listed) != key) return;
      found = true;
      visit(listed, walked, edges);
    });
  }

  /// Reports the work not yet reported.
  void finish() {
    budget_.report(steps_);
    steps_ = 0.0;
  }

 private:
  struct Closure {
    RingAtoms key;
    RingAtoms input;
    RingAtoms atoms;
    Edges edges;
  };

  void spend(double steps) {
    steps_ += steps;
    if (steps_ >= stepsBetweenReports) finish();
  }

  bool onPath(std::int32_t atom, int depth) const {
    for (int k = 0; k < depth; ++k)
      if (path_[static_cast<std::size_t>(k)] == atom) return true;
    return false;
  }

  void walk(int depth, const LatticeShift& accumulated) {
    const std::int32_t current = path_[static_cast<std::size_t>(depth - 1)];
    double scanned = 1.0;
    if (depth == 6) {
      for (const Edge& e : graph_.edges(static_cast<std::size_t>(current))) {
        if (!graph_.carbon(e)) continue;
        scanned += 1.0;
        if (e.neighbour == start_ && isZero(accumulated + graph_.shift(e))) close(e);
      }
      spend(scanned);
      return;
    }
    for (const Edge& e : graph_.edges(static_cast<std::size_t>(current))) {
      if (!graph_.carbon(e)) continue;
      scanned += 1.0;
      const std::int32_t next = e.neighbour;
      if (graph_.input(next) < startInput_ || onPath(next, depth)) continue;
      // The sixth atom must close the ring.
      if (depth == 5 && std::find(nearStart_.begin(), nearStart_.end(), next) == nearStart_.end()) continue;
      path_[static_cast<std::size_t>(depth)] = next;
      edges_[static_cast<std::size_t>(depth - 1)] = &e;
      walk(depth + 1, accumulated + graph_.shift(e));
    }
    spend(scanned);
  }

  bool bondedTo(std::int32_t a, std::int32_t b) {
    double scanned = 0.0;
    bool found = false;
    for (const Edge& e : graph_.edges(static_cast<std::size_t>(a))) {
      if (!graph_.carbon(e)) continue;
      scanned += 1.0;
      if (e.neighbour == b) {
        found = true;
        break;
      }
    }
    spend(scanned);
    return found;
  }

  void close(const Edge& closing) {
    const auto& p = path_;
    for (int k = 0; k < 6; ++k)
      if (bondedTo(p[static_cast<std::size_t>(k)], p[static_cast<std::size_t>((k + 2) % 6)])) return;
    for (int k = 0; k < 3; ++k)
      if (bondedTo(p[static_cast<std::size_t>(k)], p[static_cast<std::size_t>(k + 3)])) return;
    Closure c;
    for (std::size_t k = 0; k < 6; ++k) c.input[k] = graph_.input(p[k]);
    c.key = canonicalKey(c.input);
    c.atoms = p;
    c.edges = edges_;
    c.edges[5] = &closing;
    spend(stepsPerRing);
    closures_.push_back(c);
  }

  const Graph& graph_;
  WalkBudget& budget_;
  std::int32_t start_ = 0;
  std::int32_t startInput_ = 0;
  std::vector<std::int32_t> nearStart_;  ///< carbons bonded to the start atom
  RingAtoms path_{};
  Edges edges_{};  ///< the edges walked so far, then the closing one
  std::vector<Closure> closures_;
  double steps_ = 0.0;  ///< not yet reported to the budget
};

/// The six-rings whose smallest atom in internal order is the start atom t, met in the middle:
/// the paths of three bonds from t through larger atoms, paired when they end at the same atom
/// with the same net shift and share no other atom. A ring is the pair of its two halves from t to
/// its opposite atom, so it is met once (more often only when two of its atoms are joined by more
/// than one bond); a three-connected sheet has twelve such paths per atom.
template <class Graph>
class HalfRingSearch {
 public:
  using Edge = typename Graph::Edge;
  using Edges = std::array<const Edge*, 6>;

  HalfRingSearch(const Graph& graph, WalkBudget& budget) : graph_(graph), budget_(budget) {}

  /// Hands each ring to one of two visitors, with its atoms in ring order from t and edges[k]
  /// joining atoms k and k + 1 (in the list of either). A ring whose neighbouring atoms share one
  /// bond each goes to single(input atoms as findCarbonRings lists them, atoms, edges) as soon as
  /// it closes; any other to tangled(input atoms in ring order, atoms, edges), once, after them.
  template <class Single, class Tangled>
  void ringsFrom(std::int32_t t, Single&& single, Tangled&& tangled) {
    paths_.clear();
    // Each level first gathers the edges that lead on, without branching on each edge: lists come
    // in input order, so whether an edge leads on is a coin toss for the branch predictor.
    const std::size_t firstLevel = onward(t, t, t, level_[0]);
    for (std::size_t i = 0; i < firstLevel; ++i) {
      const Edge* e1 = level_[0][i];
      const std::int32_t a = e1->neighbour;
      const std::size_t secondLevel = onward(a, t, a, level_[1]);
      for (std::size_t j = 0; j < secondLevel; ++j) {
        const Edge* e2 = level_[1][j];
        const std::int32_t b = e2->neighbour;
        const std::size_t thirdLevel = onward(b, t, a, level_[2]);
        for (std::size_t k = 0; k < thirdLevel; ++k) {
          const Edge* e3 = level_[2][k];
          if (e3->neighbour == b) continue;
          spend(stepsPerPath);
          paths_.push_back({e3->neighbour, a, b, e1, e2, e3, shiftOf(*e1) + shiftOf(*e2) + shiftOf(*e3)});
        }
      }
    }
    if (paths_.size() > 16)
      std::sort(paths_.begin(), paths_.end(), [](const Path& l, const Path& r) { return l.end < r.end; });
    tangled_.clear();
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      double compared = 0.0;
      for (std::size_t j = i + 1; j < paths_.size(); ++j) {
        const Path& p = paths_[i];
        const Path& q = paths_[j];
        compared += 1.0;
        if (p.end != q.end) {
          if (paths_.size() > 16) break;  // sorted: no later path ends here
          continue;
        }
        if (p.first == q.first || p.first == q.second || p.second == q.first || p.second == q.second)
          continue;
        if (!(p.shift == q.shift)) continue;
        close(t, p, q, single);
      }
      spend(compared);
    }
    // Only atoms joined by more than one bond let a ring close more than once.
    std::sort(tangled_.begin(), tangled_.end(),
              [](const Closure& l, const Closure& r) { return l.key < r.key; });
    for (std::size_t k = 0; k < tangled_.size(); ++k)
      if (k == 0 || tangled_[k].key != tangled_[k - 1].key)
        tangled(tangled_[k].input, tangled_[k].atoms, tangled_[k].edges);
  }

  void finish() {
    budget_.report(steps_);
    steps_ = 0.0;
  }

 private:
  struct Path {
    std::int32_t end;
    std::int32_t first, second;
    const Edge* e1;
    const Edge* e2;
    const Edge* e3;
    LatticeShift shift;
  };
  struct Closure {
    RingAtoms key;
    RingAtoms input;
    RingAtoms atoms;
    Edges edges;
  };

  const LatticeShift& shiftOf(const Edge& e) const { return graph_.shift(e); }

  /// The edges of atom x to carbons above t other than `not`, into out; their number.
  std::size_t onward(std::int32_t x, std::int32_t t, std::int32_t other, std::vector<const Edge*>& out) {
    const auto edges = graph_.edges(static_cast<std::size_t>(x));
    if (out.size() < edges.size()) out.resize(edges.size());
    const Edge** slot = out.data();
    std::size_t count = 0;
    for (const Edge& e : edges) {
      slot[count] = &e;
      count += static_cast<std::size_t>(e.neighbour > t) & static_cast<std::size_t>(e.neighbour != other) &
               static_cast<std::size_t>(graph_.carbon(e));
    }
    spend(static_cast<double>(edges.size()));
    return count;
  }

  void spend(double steps) {
    steps_ += steps;
    if (steps_ >= stepsBetweenReports) finish();
  }

  /// Keeps the ring of the two halves unless two of its atoms two or three places apart are bonded
  /// (a chord). One pass over each atom's list finds the chords, counts the bonds to the next atom
  /// and notes the first edges to both ring neighbours, which give the ring's direction.
  template <class Single>
  void close(std::int32_t t, const Path& p, const Path& q, Single& single) {
    const RingAtoms atoms{t, p.first, p.second, p.end, q.second, q.first};
    std::array<const Edge*, 6> toNext{}, toPrevious{};
    bool once = true;
    double scanned = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
      const std::int32_t next = atoms[(k + 1) % 6], previous = atoms[(k + 5) % 6];
      const std::int32_t across1 = atoms[(k + 2) % 6], across2 = atoms[(k + 3) % 6],
                         across3 = atoms[(k + 4) % 6];
      const auto edges = graph_.edges(static_cast<std::size_t>(atoms[k]));
      scanned += static_cast<double>(edges.size());
      std::size_t bondsToNext = 0;
      for (const Edge& e : edges) {
        const std::int32_t x = e.neighbour;
        if (x == across1 || x == across2 || x == across3) {
          spend(scanned);
          return;
        }
        if (x == next && bondsToNext++ == 0) toNext[k] = &e;
        if (x == previous && toPrevious[k] == nullptr) toPrevious[k] = &e;
      }
      once = once && bondsToNext == 1;
    }
    spend(scanned + stepsPerRing);
    RingAtoms input;
    for (std::size_t k = 0; k < 6; ++k) input[k] = graph_.input(atoms[k]);
    const Edges edges{p.e1, p.e2, p.e3, q.e3, q.e2, q.e1};
    if (!once) {
      tangled_.push_back({canonicalKey(input), input, atoms, edges});
      return;
    }
    // As findCarbonRings lists it: from its smallest atom by input index, towards whichever of
    // that atom's two ring neighbours comes first in its list (for the bond network, in
    // findNeighbourPairs' order, whether or not its lists are kept in it).
    std::size_t m = 0;
    for (std::size_t k = 1; k < 6; ++k)
      if (input[k] < input[m]) m = k;
    const bool forward = graph_.before(static_cast<std::size_t>(atoms[m]), *toNext[m], *toPrevious[m]);
    RingAtoms oriented;
    for (std::size_t k = 0; k < 6; ++k) oriented[k] = input[(forward ? m + k : m + 6 - k) % 6];
    single(oriented, atoms, edges);
  }

  const Graph& graph_;
  WalkBudget& budget_;
  std::array<std::vector<const Edge*>, 3> level_;
  std::vector<Path> paths_;
  std::vector<Closure> tangled_;
  double steps_ = 0.0;
};

}  // namespace

std::vector<CarbonRing> detail::ringsOfCarbonGraph(const CarbonGraph& graph) {
  const PublicGraph g{graph};
  std::size_t bonded = 0;
  for (std::size_t a = 0; a < graph.size(); ++a) bonded += g.isStart(a) ? 1 : 0;
  WalkBudget budget{static_cast<double>(bonded)};
  std::vector<CarbonRing> rings;
  // A sheet has one ring per two carbons; reserving that spares the copies of regrowth.
  rings.reserve(bonded / 2 + 1);
  HalfRingSearch<PublicGraph> search(g, budget);
  RingWalk<PublicGraph> exact(g, budget);
  struct Keyed {
    RingAtoms key;
    CarbonRing ring;
  };
  std::vector<Keyed> fromStart;
  for (std::size_t s = 0; s < graph.size(); ++s) {
    if (!g.isStart(s)) continue;
    fromStart.clear();
    search.ringsFrom(
        static_cast<std::int32_t>(s),
        [&](const RingAtoms& listed, const RingAtoms& atoms, const auto& edges) {
          // The shift from atoms[k] to the next: the first three edges lead away from s, the
          // others towards it.
          std::array<LatticeShift, 6> step;
          for (std::size_t k = 0; k < 6; ++k) step[k] = k < 3 ? edges[k]->shift : -edges[k]->shift;
          const auto m =
              static_cast<std::size_t>(std::find(atoms.begin(), atoms.end(), listed[0]) - atoms.begin());
          const bool forward = atoms[(m + 1) % 6] == listed[1];
          Keyed keyed{canonicalKey(listed), {listed, {}}};
          for (std::size_t k = 0; k < 6; ++k)
            keyed.ring.edgeShifts[k] = forward ? step[(m + k) % 6] : -step[(m + 11 - k) % 6];
          fromStart.push_back(keyed);
        },
        [&](const RingAtoms& input, const RingAtoms& atoms, const auto&) {
          exact.ringOf(input, atoms, [&](const RingAtoms& listed, const RingAtoms&, const auto& edges) {
            Keyed keyed{canonicalKey(listed), {listed, {}}};
            for (std::size_t k = 0; k < 6; ++k) keyed.ring.edgeShifts[k] = edges[k]->shift;
            fromStart.push_back(keyed);
          });
        });
    std::sort(fromStart.begin(), fromStart.end(),
              [](const Keyed& l, const Keyed& r) { return l.key < r.key; });
    for (const Keyed& keyed : fromStart) rings.push_back(keyed.ring);
  }
  search.finish();
  exact.finish();
  return rings;
}

std::size_t detail::ringSearchChunks(const BondNetwork& network) {
  return chunkCount(network.size(), startsPerChunk);
}

void detail::forEachRing(const BondNetwork& network, int threads, const RingVisitor& visit) {
  const NetworkGraph g{network};
  const std::size_t n = network.size();
  std::vector<std::size_t> starts(chunkCount(n, startsPerChunk), 0);
  forEachChunk(n, startsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) starts[chunk] += g.isStart(a) ? 1 : 0;
  });
  std::size_t bonded = 0;
  for (const std::size_t count : starts) bonded += count;
  WalkBudget budget{static_cast<double>(bonded)};
  forEachChunk(n, startsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    HalfRingSearch<NetworkGraph> search(g, budget);
    RingWalk<NetworkGraph> exact(g, budget);
    for (std::size_t s = begin; s < end; ++s)
      if (network.element[s] == ElementClass::Carbon)
        search.ringsFrom(
            static_cast<std::int32_t>(s),
            [&](const RingAtoms& input, const RingAtoms& atoms, const RingEdges& edges) {
              visit(chunk, input, atoms, edges);
            },
            [&](const RingAtoms& input, const RingAtoms& atoms, const RingEdges&) {
              exact.ringOf(input, atoms, [&](const RingAtoms& i, const RingAtoms& a, const RingEdges& e) {
                visit(chunk, i, a, e);
              });
            });
    search.finish();
    exact.finish();
  });
}

}  // namespace tarvelo::core
