#include "core/analysis/carbon_rings.hpp"

#include "core/analysis/compact_carbon_graph.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

namespace tarvelo::core {
namespace {

using RingKey = std::array<std::int32_t, 6>;

// Walk steps allowed per bonded carbon (plus a fixed allowance): a three-connected sheet needs
// well under a hundred, and the count grows with the fifth power of the degree.
constexpr double stepsPerAtom = 20000.0;
constexpr double stepsAllowance = 1e8;

/// All six-rings whose smallest atom is the start atom s. A ring is first met from its smallest
/// atom, so the walk never enters an atom below s; each ring closes once per direction and the
/// first closure in walk order is the one kept.
std::span<const CarbonEdge> edgesOf(const CarbonGraph& graph, std::size_t atom) { return graph[atom]; }
std::span<const CarbonEdge> edgesOf(const CompactCarbonGraph& graph, std::size_t atom) { return graph.of(atom); }

template <class Graph>
class RingWalk {
 public:
  explicit RingWalk(const Graph& graph) : graph_(graph), onPath_(graph.size(), 0), nearStart_(graph.size(), 0) {
    double bonded = 0.0;
    for (std::size_t a = 0; a < graph.size(); ++a) bonded += edgesOf(graph, a).empty() ? 0.0 : 1.0;
    budget_ = stepsPerAtom * bonded + stepsAllowance;
  }

  void ringsFrom(std::int32_t s, std::vector<CarbonRing>& out) {
    start_ = s;
    closures_.clear();
    for (const CarbonEdge& e : edgesOf(graph_, std::size_t(s))) nearStart_[std::size_t(e.neighbour)] = 1;
    onPath_[std::size_t(s)] = 1;
    path_[0] = s;
    walk(1, LatticeShift{});
    onPath_[std::size_t(s)] = 0;
    for (const CarbonEdge& e : edgesOf(graph_, std::size_t(s))) nearStart_[std::size_t(e.neighbour)] = 0;

    std::stable_sort(closures_.begin(), closures_.end(),
                     [](const Closure& l, const Closure& r) { return l.key < r.key; });
    for (std::size_t k = 0; k < closures_.size(); ++k)
      if (k == 0 || closures_[k].key != closures_[k - 1].key) out.push_back(closures_[k].ring);
  }

 private:
  struct Closure {
    RingKey key;
    CarbonRing ring;
  };

  void walk(int depth, const LatticeShift& accumulated) {
    if (++steps_ > budget_)
      throw std::runtime_error("The carbon network is too densely bonded for a ring search (over " +
                               std::to_string(std::int64_t(budget_)) + " walk steps); carbons may sit far too close together.");
    const std::int32_t current = path_[std::size_t(depth - 1)];
    const auto edges = edgesOf(graph_, std::size_t(current));
    if (depth == 6) {
      for (const CarbonEdge& e : edges)
        if (e.neighbour == start_ && isZero(accumulated + e.shift)) close(e.shift);
      return;
    }
    for (const CarbonEdge& e : edges) {
      const std::int32_t next = e.neighbour;
      if (next < start_ || onPath_[std::size_t(next)]) continue;
      if (depth == 5 && !nearStart_[std::size_t(next)]) continue;  // the sixth atom must close the ring
      onPath_[std::size_t(next)] = 1;
      path_[std::size_t(depth)] = next;
      shifts_[std::size_t(depth - 1)] = e.shift;
      walk(depth + 1, accumulated + e.shift);
      onPath_[std::size_t(next)] = 0;
    }
  }

  bool bondedTo(std::int32_t a, std::int32_t b) const {
    for (const CarbonEdge& e : edgesOf(graph_, std::size_t(a)))
      if (e.neighbour == b) return true;
    return false;
  }

  void close(const LatticeShift& closing) {
    const auto& p = path_;
    for (int k = 0; k < 6; ++k)
      if (bondedTo(p[std::size_t(k)], p[std::size_t((k + 2) % 6)])) return;
    for (int k = 0; k < 3; ++k)
      if (bondedTo(p[std::size_t(k)], p[std::size_t(k + 3)])) return;
    Closure c;
    c.key = p[1] < p[5] ? p : RingKey{p[0], p[5], p[4], p[3], p[2], p[1]};
    c.ring.atoms = p;
    for (std::size_t k = 0; k < 5; ++k) c.ring.edgeShifts[k] = shifts_[k];
    c.ring.edgeShifts[5] = closing;
    closures_.push_back(c);
  }

  const Graph& graph_;
  std::vector<std::uint8_t> onPath_;
  std::vector<std::uint8_t> nearStart_;  ///< atoms bonded to the start atom
  std::int32_t start_ = 0;
  RingKey path_{};
  std::array<LatticeShift, 5> shifts_{};
  std::vector<Closure> closures_;
  double steps_ = 0.0;
  double budget_ = 0.0;
};

template <class Graph>
std::vector<CarbonRing> ringsOf(const Graph& graph) {
  std::vector<CarbonRing> rings;
  // A sheet has one ring per two carbons; reserving that spares the copies of regrowth.
  std::size_t bonded = 0;
  for (std::size_t a = 0; a < graph.size(); ++a) bonded += edgesOf(graph, a).empty() ? 0 : 1;
  rings.reserve(bonded / 2 + 1);
  RingWalk<Graph> walk(graph);
  for (std::size_t s = 0; s < graph.size(); ++s)
    if (!edgesOf(graph, s).empty()) walk.ringsFrom(std::int32_t(s), rings);
  return rings;
}

}  // namespace

std::vector<CarbonRing> findCarbonRings(const CarbonGraph& graph) { return ringsOf(graph); }
std::vector<CarbonRing> findCarbonRings(const CompactCarbonGraph& graph) { return ringsOf(graph); }

}  // namespace tarvelo::core
