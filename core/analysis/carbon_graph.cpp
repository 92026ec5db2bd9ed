/*
 * Lists for each carbon its bonded carbons and the lattice shift to each, indexed by the
 * structure's own atom numbers. One overload runs the bond search and maps its network back to
 * those numbers; the other takes given pairs and turns their Cartesian translations into whole
 * lattice vectors. Other atoms keep an empty list. Both count the entries before filling, so that
 * each list is reserved at its final size.
 */
#include "tarvelo/analysis/carbon_graph.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"

#include <cmath>

namespace tarvelo::core {
using detail::BondNetwork;
using detail::bondRadiusFactor;
using detail::buildBondNetwork;
using detail::ElementClass;

CarbonGraph buildCarbonGraph(const Structure& structure) {
  const BondNetwork network = buildBondNetwork(structure, bondRadiusFactor, 1);
  CarbonGraph graph(network.size());
  for (std::size_t a = 0; a < network.size(); ++a) {
    if (network.element[a] != ElementClass::Carbon) continue;
    // The network has its own atom order; original maps back both the owner of the list and the
    // neighbours stored in it.
    std::vector<CarbonEdge>& list = graph[static_cast<std::size_t>(network.original[a])];
    // One allocation per list, not one per doubling.
    std::size_t carbons = 0;
    for (const BondNetwork::Edge& e : network.of(a))
      carbons += network.element[static_cast<std::size_t>(e.neighbour)] == ElementClass::Carbon ? 1 : 0;
    list.reserve(carbons);
    for (const BondNetwork::Edge& e : network.of(a))
      if (network.element[static_cast<std::size_t>(e.neighbour)] == ElementClass::Carbon)
        list.push_back({network.original[static_cast<std::size_t>(e.neighbour)],
                        network.shifts[static_cast<std::size_t>(e.shift)]});
  }
  return graph;
}

namespace {

/// Shift of a given bond: its translation in whole lattice vectors. Computes exactly what
/// Cell::cartesianToFractional does, with the cross products and determinant worked out once.
class ShiftConverter {
 public:
  // Divided by the determinant, the dot product of b×c with r is the coordinate of r along a, and
  // likewise for the other two.
  explicit ShiftConverter(const Cell& cell)
      : bc_(cross(cell.b, cell.c)),
        ca_(cross(cell.c, cell.a)),
        ab_(cross(cell.a, cell.b)),
        det_(cell.determinant()) {}

  LatticeShift operator()(const Vec3& r) const {
    // A cell without volume yields no shift, which also avoids dividing by zero below.
    if (norm2(r) < 1e-12 || std::abs(det_) < 1e-12) return {};
    // In a cubic cell of edge 10, b×c is (100, 0, 0) and the determinant 1000, so r = (9.9999, 0,
    // 0) gives 0.99999, rounded to 1.
    return {std::llround(dot(bc_, r) / det_), std::llround(dot(ca_, r) / det_),
            std::llround(dot(ab_, r) / det_)};
  }

 private:
  Vec3 bc_, ca_, ab_;
  double det_;
};

}  // namespace

CarbonGraph buildCarbonGraph(const Structure& structure, const std::vector<NeighbourPair>& pairs) {
  // Has to come first, as the pairs' indices subscript the atoms below without a bounds test.
  detail::checkPairAtoms(structure, pairs);
  const auto& atoms = structure.atoms;
  auto isCarbonPair = [&](const NeighbourPair& p) {
    return atoms[static_cast<std::size_t>(p.i)].atomicNumber == 6 &&
           atoms[static_cast<std::size_t>(p.j)].atomicNumber == 6;
  };
  // Exact list sizes first: a million small vectors must not regrow.
  std::vector<std::uint32_t> degree(atoms.size(), 0);
  for (const NeighbourPair& p : pairs)
    if (isCarbonPair(p)) {
      ++degree[static_cast<std::size_t>(p.i)];
      ++degree[static_cast<std::size_t>(p.j)];
    }
  CarbonGraph graph(atoms.size());
  for (std::size_t a = 0; a < atoms.size(); ++a)
    if (degree[a] > 0) graph[a].reserve(degree[a]);

  // Pairs from elsewhere carry Cartesian translations only.
  const ShiftConverter shiftOf(structure.cell);
  for (const NeighbourPair& p : pairs) {
    if (!isCarbonPair(p)) continue;
    const LatticeShift shift = shiftOf(p.translation);
    graph[static_cast<std::size_t>(p.i)].push_back({p.j, shift});
    // Seen from j, the neighbour i lies the opposite shift away. A carbon paired with its own
    // image gets both entries in one list, matching the two increments of its degree above.
    graph[static_cast<std::size_t>(p.j)].push_back({p.i, -shift});
  }
  return graph;
}

}  // namespace tarvelo::core
