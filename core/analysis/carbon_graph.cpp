#include "tarvelo/analysis/carbon_graph.hpp"

#include "tarvelo/analysis/detail/compact_carbon_graph.hpp"

#include <array>
#include <cmath>
#include <map>

namespace tarvelo::core {

CarbonGraph buildCarbonGraph(const Structure& structure) {
  return buildCarbonGraph(structure, findNeighbourPairs(structure, true, 1.15));
}

namespace {

bool isCarbonPair(const Structure& structure, const NeighbourPair& p) {
  return structure.atoms[std::size_t(p.i)].atomicNumber == 6 &&
         structure.atoms[std::size_t(p.j)].atomicNumber == 6;
}

/// Shift of a bond: its translation in whole lattice vectors. Computes exactly what
/// Cell::cartesianToFractional does, with the cross products and determinant worked out once.
class ShiftConverter {
 public:
  explicit ShiftConverter(const Cell& cell)
      : bc_(cross(cell.b, cell.c)),
        ca_(cross(cell.c, cell.a)),
        ab_(cross(cell.a, cell.b)),
        det_(cell.determinant()) {}

  LatticeShift operator()(const Vec3& r) const {
    if (norm2(r) < 1e-12 || std::abs(det_) < 1e-12) return {};
    return {std::llround(dot(bc_, r) / det_), std::llround(dot(ca_, r) / det_),
            std::llround(dot(ab_, r) / det_)};
  }

 private:
  Vec3 bc_, ca_, ab_;
  double det_;
};

}  // namespace

namespace {

/// Per entry of the bonds' translation table, the index of its shift and of the opposite shift in
/// the graph's shift table.
struct ShiftIndices {
  std::vector<std::int32_t> forward;
  std::vector<std::int32_t> backward;
};

ShiftIndices tabulateShifts(const Cell& cell, const std::vector<Vec3>& translations,
                            std::vector<LatticeShift>& table) {
  const ShiftConverter shiftOf(cell);
  std::map<std::array<std::int64_t, 3>, std::int32_t> known;
  auto indexOf = [&](const LatticeShift& s) {
    const auto [it, added] = known.try_emplace({s.na, s.nb, s.nc}, std::int32_t(table.size()));
    if (added) table.push_back(s);
    return it->second;
  };
  ShiftIndices indices;
  for (const Vec3& t : translations) {
    const LatticeShift s = shiftOf(t);
    indices.forward.push_back(indexOf(s));
    indices.backward.push_back(indexOf(-s));
  }
  return indices;
}

}  // namespace

CompactCarbonGraph buildCompactCarbonGraph(const Structure& structure, const CompactBonds& bonds) {
  CompactCarbonGraph graph;
  const std::size_t n = structure.atoms.size();
  const ShiftIndices shift = tabulateShifts(structure.cell, bonds.translations, graph.shifts);
  auto isCarbonBond = [&](const CompactBond& b) {
    return structure.atoms[std::size_t(b.i)].atomicNumber == 6 &&
           structure.atoms[std::size_t(b.j)].atomicNumber == 6;
  };
  graph.start.assign(n + 1, 0);
  for (const CompactBond& b : bonds.bonds)
    if (isCarbonBond(b)) {
      ++graph.start[std::size_t(b.i)];
      ++graph.start[std::size_t(b.j)];
    }
  // Each start moves from the end of its list back to its beginning as the list fills backwards.
  for (std::size_t a = 1; a <= n; ++a) graph.start[a] += graph.start[a - 1];
  graph.edges.resize(graph.start[n]);
  for (auto b = bonds.bonds.rbegin(); b != bonds.bonds.rend(); ++b) {
    if (!isCarbonBond(*b)) continue;
    const auto image = std::size_t(b->image);
    graph.edges[--graph.start[std::size_t(b->j)]] = {b->i, shift.backward[image]};
    graph.edges[--graph.start[std::size_t(b->i)]] = {b->j, shift.forward[image]};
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
    const LatticeShift shift = shiftOf(p.translation);
    graph[std::size_t(p.i)].push_back({p.j, shift});
    graph[std::size_t(p.j)].push_back({p.i, -shift});
  }
  return graph;
}

}  // namespace tarvelo::core
