/*
 * Splits the atoms that lie on rings into connected networks and, in a periodic cell, moves each
 * network's atoms to images that hang together. Two passes over the rings build a flat neighbour
 * list, which a breadth-first walk then follows to number the networks, place the atoms and record
 * each network's extent. Atoms on no ring keep network -1 and their frame position.
 */
#include "tarvelo/picture/detail/carbon_networks.hpp"

#include "tarvelo/picture/detail/whole_number.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace tarvelo::core::detail {

namespace {

const Vec3& cellAxis(const Cell& cell, std::size_t k) { return k == 0 ? cell.a : k == 1 ? cell.b : cell.c; }

}  // namespace

CarbonNetworks carbonNetworks(const Structure& frame, const RingPercolationReport& report,
                              const std::vector<std::vector<std::int32_t>>& otherRings) {
  const std::size_t n = frame.atoms.size();
  CarbonNetworks networks;
  networks.networkOfAtom.assign(n, -1);
  networks.whole.resize(n);
  for (std::size_t a = 0; a < n; ++a) networks.whole[a] = frame.atoms[a].position;
  const Cell& cell = frame.cell;
  networks.periodic = cell.hasVolume() && (cell.pbc[0] || cell.pbc[1] || cell.pbc[2]);
  if (networks.periodic) {
    const double det = cell.determinant();
    networks.reciprocal = {cross(cell.b, cell.c) / det, cross(cell.c, cell.a) / det,
                           cross(cell.a, cell.b) / det};
  }

  // The bonds of every ring, as lists per atom (each ring's consecutive atoms are bonded).
  std::vector<std::uint32_t> start(n + 1, 0);
  // One index outside the frame drops the whole ring; the sign is tested before the cast, which
  // would turn -1 into a huge index.
  const auto inFrame = [&](std::span<const std::int32_t> ring) {
    return std::all_of(ring.begin(), ring.end(),
                       [&](std::int32_t a) { return a >= 0 && static_cast<std::size_t>(a) < n; });
  };
  // The counting and the filling pass both go through this filter, as neighbours has room only for
  // the rings that were counted.
  const auto forEachRing = [&](auto&& visit) {
    for (const RingEntry& ring : report.rings)
      if (inFrame(ring.atoms)) visit(std::span<const std::int32_t>(ring.atoms));
    for (const std::vector<std::int32_t>& ring : otherRings)
      if (ring.size() >= 3 && inFrame(ring)) visit(std::span<const std::int32_t>(ring));
  };
  // A ring gives each of its atoms two neighbours, counted one slot late so that the running sum
  // yields offsets. With four atoms and one ring 0, 1, 2, start becomes 0, 2, 4, 6, 6: atom 3 has
  // an empty range.
  forEachRing([&](std::span<const std::int32_t> ring) {
    for (const std::int32_t a : ring) start[static_cast<std::size_t>(a) + 1] += 2;
  });
  for (std::size_t a = 0; a < n; ++a) start[a + 1] += start[a];
  std::vector<std::int32_t> neighbours(start[n]);
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    forEachRing([&](std::span<const std::int32_t> ring) {
      for (std::size_t k = 0; k < ring.size(); ++k) {
        const auto a = static_cast<std::size_t>(ring[k]);
        neighbours[next[a]++] = ring[(k + 1) % ring.size()];
        // Adding the size first keeps the unsigned index from wrapping: in a ring of 6, k = 0
        // gives 5.
        neighbours[next[a]++] = ring[(k + ring.size() - 1) % ring.size()];
      }
    });
  }

  const auto coordinates = [&](const Vec3& r) {
    if (!networks.periodic) return std::array<double, 3>{r.x, r.y, r.z};
    return std::array<double, 3>{dot(networks.reciprocal[0], r), dot(networks.reciprocal[1], r),
                                 dot(networks.reciprocal[2], r)};
  };
  // Breadth first from each network's lowest atom: each atom the image nearest the one it was
  // reached from, as a bond is far shorter than half the cell.
  std::vector<std::int32_t> queue;
  for (std::size_t first = 0; first < n; ++first) {
    if (start[first] == start[first + 1] || networks.networkOfAtom[first] >= 0) continue;
    const auto network = static_cast<std::int32_t>(networks.count++);
    std::array<double, 3> low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    std::size_t atoms = 0;
    queue.assign(1, static_cast<std::int32_t>(first));
    networks.networkOfAtom[first] = network;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const auto a = static_cast<std::size_t>(queue[head]);
      ++atoms;
      const std::array<double, 3> c = coordinates(networks.whole[a]);
      for (std::size_t k = 0; k < 3; ++k) low[k] = std::min(low[k], c[k]), high[k] = std::max(high[k], c[k]);
      for (std::uint32_t e = start[a]; e < start[a + 1]; ++e) {
        const auto b = static_cast<std::size_t>(neighbours[e]);
        // Atoms are marked when found, not when taken from the queue, so each is queued and placed
        // once, even where rings share a bond and list it twice.
        if (networks.networkOfAtom[b] >= 0) continue;
        networks.networkOfAtom[b] = network;
        if (networks.periodic) {
          // Measured from the already moved atom a, in cell lengths: with a at 0.95 and b at 0.05,
          // d is -0.90, rounds to -1, and b moves to 1.05.
          const std::array<double, 3> d = coordinates(frame.atoms[b].position - networks.whole[a]);
          Vec3 r = frame.atoms[b].position;
          for (std::size_t k = 0; k < 3; ++k)
            if (cell.pbc[k]) r -= cellAxis(cell, k) * static_cast<double>(roundInline(d[k]));
          networks.whole[b] = r;
        }
        queue.push_back(static_cast<std::int32_t>(b));
      }
    }
    networks.atomCount.push_back(atoms);
    networks.low.push_back(low);
    networks.high.push_back(high);
  }
  return networks;
}

}  // namespace tarvelo::core::detail
