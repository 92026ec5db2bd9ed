#include "core/analysis/carbon_graph.hpp"

#include "core/analysis/compact_carbon_graph.hpp"

#include <cmath>

namespace tarvelo::core {

CarbonGraph buildCarbonGraph(const Structure& structure) {
  return buildCarbonGraph(structure, findNeighbourPairs(structure, true, 1.15));
}

namespace {

bool isCarbonPair(const Structure& structure, const NeighbourPair& p) {
  return structure.atoms[std::size_t(p.i)].atomicNumber == 6 && structure.atoms[std::size_t(p.j)].atomicNumber == 6;
}

/// Shift of a bond: its translation in whole lattice vectors. Computes exactly what
/// Cell::cartesianToFractional does, with the cross products and determinant worked out once.
class ShiftConverter {
 public:
  explicit ShiftConverter(const Cell& cell)
      : bc_(cross(cell.b, cell.c)), ca_(cross(cell.c, cell.a)), ab_(cross(cell.a, cell.b)),
        det_(cell.determinant()) {}

  LatticeShift operator()(const NeighbourPair& p) const {
    if (norm2(p.translation) < 1e-12 || std::abs(det_) < 1e-12) return {};
    const Vec3& r = p.translation;
    return {std::llround(dot(bc_, r) / det_), std::llround(dot(ca_, r) / det_), std::llround(dot(ab_, r) / det_)};
  }

 private:
  Vec3 bc_, ca_, ab_;
  double det_;
};

}  // namespace

CompactCarbonGraph buildCompactCarbonGraph(const Structure& structure, const std::vector<NeighbourPair>& pairs) {
  CompactCarbonGraph graph;
  const std::size_t n = structure.atoms.size();
  graph.start.assign(n + 1, 0);
  for (const NeighbourPair& p : pairs)
    if (isCarbonPair(structure, p)) {
      ++graph.start[std::size_t(p.i) + 1];
      ++graph.start[std::size_t(p.j) + 1];
    }
  for (std::size_t a = 1; a <= n; ++a) graph.start[a] += graph.start[a - 1];
  graph.edges.resize(graph.start[n]);
  std::vector<std::size_t> fill(graph.start.begin(), graph.start.end() - 1);
  const ShiftConverter shiftOf(structure.cell);
  for (const NeighbourPair& p : pairs) {
    if (!isCarbonPair(structure, p)) continue;
    const LatticeShift shift = shiftOf(p);
    graph.edges[fill[std::size_t(p.i)]++] = {p.j, shift};
    graph.edges[fill[std::size_t(p.j)]++] = {p.i, -shift};
  }
  return graph;
}

CarbonGraph buildCarbonGraph(const Structure& structure, const std::vector<NeighbourPair>& pairs) {
  const auto& atoms = structure.atoms;
  auto isCarbonPair = [&](const NeighbourPair& p) { return tarvelo::core::isCarbonPair(structure, p); };
  // Exact list sizes first: a million small vectors must not regrow.
  std::vector<std::uint32_t> degree(atoms.size(), 0);
  for (const NeighbourPair& p : pairs)
    if (isCarbonPair(p)) {
      ++degree[std::size_t(p.i)];
      ++degree[std::size_t(p.j)];
    }
  CarbonGraph graph(atoms.size());
  for (std::size_t a = 0; a < atoms.size(); ++a)
    if (degree[a] > 0) graph[a].reserve(degree[a]);

  const ShiftConverter shiftOf(structure.cell);
  for (const NeighbourPair& p : pairs) {
    if (!isCarbonPair(p)) continue;
    const LatticeShift shift = shiftOf(p);
    graph[std::size_t(p.i)].push_back({p.j, shift});
    graph[std::size_t(p.j)].push_back({p.i, -shift});
  }
  return graph;
}

}  // namespace tarvelo::core
