#include "tarvelo/analysis/carbon_rings.hpp"

#include "tarvelo/analysis/detail/compact_carbon_graph.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvelo::core {
namespace {

using RingKey = std::array<std::int32_t, 6>;

// Work allowed per bonded carbon (plus a fixed allowance), counted in edges scanned, with each
// ring kept costing as much as a thousand: a three-connected sheet needs a few hundred per carbon,
// a six-connected network some tens of thousands, and the work grows with the sixth power of the
// degree. Counting the rings kept bounds the memory as well as the time.
constexpr double stepsPerAtom = 100000.0;
constexpr double stepsAllowance = 1e8;
constexpr double stepsPerRing = 1000.0;

std::span<const CarbonEdge> edgesOf(const CarbonGraph& graph, std::size_t atom) { return graph[atom]; }
std::span<const CompactCarbonGraph::Edge> edgesOf(const CompactCarbonGraph& graph, std::size_t atom) {
  return graph.of(atom);
}
const LatticeShift& shiftOf(const CarbonGraph&, const CarbonEdge& e) { return e.shift; }
const LatticeShift& shiftOf(const CompactCarbonGraph& graph, const CompactCarbonGraph::Edge& e) {
  return graph.shifts[std::size_t(e.shift)];
}

/// All six-rings whose smallest atom is the start atom s. A ring is first met from its smallest
/// atom, so the walk never enters an atom below s; each ring closes once per direction and the
/// first closure in walk order is the one kept.
template <class Graph>
class RingWalk {
 public:
  using Edge = typename decltype(edgesOf(std::declval<const Graph&>(), 0))::value_type;
  using Edges = std::array<const Edge*, 6>;

  explicit RingWalk(const Graph& graph)
      : graph_(graph), onPath_(graph.size(), 0), nearStart_(graph.size(), 0) {
    double bonded = 0.0;
    for (std::size_t a = 0; a < graph.size(); ++a) bonded += edgesOf(graph, a).empty() ? 0.0 : 1.0;
    budget_ = stepsPerAtom * bonded + stepsAllowance;
  }

  /// Hands each ring to visit(atoms, edges) in ascending key order.
  template <class Visit>
  void ringsFrom(std::int32_t s, Visit&& visit) {
    start_ = s;
    closures_.clear();
    for (const Edge& e : edgesOf(graph_, std::size_t(s))) nearStart_[std::size_t(e.neighbour)] = 1;
    onPath_[std::size_t(s)] = 1;
    path_[0] = s;
    walk(1, LatticeShift{});
    onPath_[std::size_t(s)] = 0;
    for (const Edge& e : edgesOf(graph_, std::size_t(s))) nearStart_[std::size_t(e.neighbour)] = 0;

    std::stable_sort(closures_.begin(), closures_.end(),
                     [](const Closure& l, const Closure& r) { return l.key < r.key; });
    for (std::size_t k = 0; k < closures_.size(); ++k)
      if (k == 0 || closures_[k].key != closures_[k - 1].key) visit(closures_[k].atoms, closures_[k].edges);
  }

 private:
  struct Closure {
    RingKey key;
    RingKey atoms;
    Edges edges;
  };

  void spend(double steps) {
    steps_ += steps;
    if (steps_ > budget_)
      throw std::runtime_error("The carbon network is too densely bonded for a ring search (over " +
                               std::to_string(std::int64_t(budget_)) +
                               " walk steps); carbons may sit far too close together.");
  }

  void walk(int depth, const LatticeShift& accumulated) {
    const std::int32_t current = path_[std::size_t(depth - 1)];
    const auto edges = edgesOf(graph_, std::size_t(current));
    spend(1.0 + double(edges.size()));
    if (depth == 6) {
      for (const Edge& e : edges)
        if (e.neighbour == start_ && isZero(accumulated + shiftOf(graph_, e))) close(e);
      return;
    }
    for (const Edge& e : edges) {
      const std::int32_t next = e.neighbour;
      if (next < start_ || onPath_[std::size_t(next)]) continue;
      if (depth == 5 && !nearStart_[std::size_t(next)]) continue;  // the sixth atom must close the ring
      onPath_[std::size_t(next)] = 1;
      path_[std::size_t(depth)] = next;
      edges_[std::size_t(depth - 1)] = &e;
      walk(depth + 1, accumulated + shiftOf(graph_, e));
      onPath_[std::size_t(next)] = 0;
    }
  }

  bool bondedTo(std::int32_t a, std::int32_t b) {
    const auto edges = edgesOf(graph_, std::size_t(a));
    spend(double(edges.size()));
    for (const Edge& e : edges)
      if (e.neighbour == b) return true;
    return false;
  }

  void close(const Edge& closing) {
    const auto& p = path_;
    for (int k = 0; k < 6; ++k)
      if (bondedTo(p[std::size_t(k)], p[std::size_t((k + 2) % 6)])) return;
    for (int k = 0; k < 3; ++k)
      if (bondedTo(p[std::size_t(k)], p[std::size_t(k + 3)])) return;
    Closure c;
    c.key = p[1] < p[5] ? p : RingKey{p[0], p[5], p[4], p[3], p[2], p[1]};
    c.atoms = p;
    c.edges = edges_;
    c.edges[5] = &closing;
    spend(stepsPerRing);
    closures_.push_back(c);
  }

  const Graph& graph_;
  std::vector<std::uint8_t> onPath_;
  std::vector<std::uint8_t> nearStart_;  ///< atoms bonded to the start atom
  std::int32_t start_ = 0;
  RingKey path_{};
  Edges edges_{};  ///< the edges walked so far, then the closing one
  std::vector<Closure> closures_;
  double steps_ = 0.0;
  double budget_ = 0.0;
};

template <class Graph, class Visit>
void visitRings(const Graph& graph, Visit&& visit) {
  RingWalk<Graph> walk(graph);
  for (std::size_t s = 0; s < graph.size(); ++s)
    if (!edgesOf(graph, s).empty()) walk.ringsFrom(std::int32_t(s), visit);
}

template <class Graph>
std::vector<CarbonRing> ringsOf(const Graph& graph) {
  std::vector<CarbonRing> rings;
  // A sheet has one ring per two carbons; reserving that spares the copies of regrowth.
  std::size_t bonded = 0;
  for (std::size_t a = 0; a < graph.size(); ++a) bonded += edgesOf(graph, a).empty() ? 0 : 1;
  rings.reserve(bonded / 2 + 1);
  using Edges = typename RingWalk<Graph>::Edges;
  visitRings(graph, [&](const RingKey& atoms, const Edges& edges) {
    CarbonRing ring;
    ring.atoms = atoms;
    for (std::size_t k = 0; k < 6; ++k) ring.edgeShifts[k] = shiftOf(graph, *edges[k]);
    rings.push_back(ring);
  });
  return rings;
}

}  // namespace

std::vector<CarbonRing> findCarbonRings(const CarbonGraph& graph) { return ringsOf(graph); }
std::vector<CarbonRing> findCarbonRings(const CompactCarbonGraph& graph) { return ringsOf(graph); }
void forEachCarbonRing(const CompactCarbonGraph& graph, const CompactRingVisitor& visit) {
  visitRings(graph, visit);
}

}  // namespace tarvelo::core
