#include "core/analysis/carbon_graph.hpp"

#include <cmath>

namespace tarvelo::core {

CarbonGraph buildCarbonGraph(const Structure& structure) {
  return buildCarbonGraph(structure, findNeighbourPairs(structure, true, 1.15));
}

CarbonGraph buildCarbonGraph(const Structure& structure, const std::vector<NeighbourPair>& pairs) {
  const auto& atoms = structure.atoms;
  auto isCarbonPair = [&](const NeighbourPair& p) {
    return atoms[std::size_t(p.i)].atomicNumber == 6 && atoms[std::size_t(p.j)].atomicNumber == 6;
  };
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

  const Cell& cell = structure.cell;
  for (const NeighbourPair& p : pairs) {
    if (!isCarbonPair(p)) continue;
    LatticeShift shift;
    if (norm2(p.translation) >= 1e-12) {
      const Vec3 f = cell.cartesianToFractional(p.translation);
      shift = {std::llround(f.x), std::llround(f.y), std::llround(f.z)};
    }
    graph[std::size_t(p.i)].push_back({p.j, shift});
    graph[std::size_t(p.j)].push_back({p.i, -shift});
  }
  return graph;
}

}  // namespace tarvelo::core
