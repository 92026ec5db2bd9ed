/*
 * Computes bonded atom pairs, six-membered carbon rings and ring percolation by direct methods
 * whose results the tests compare with the library's. The percolation analysis takes its bonds
 * from buildCarbonGraph, not from the pair search here, and passes them to the ring search. It
 * then joins the bonds of intact rings into components and numbers these as domains. The order of
 * results matters as much as their content, because rings and domains refer to each other by
 * index.
 */
#include "analysis/reference.hpp"

#include "tarvelo/analysis/functional_groups.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>

namespace tarvelo::test {

using namespace core;

// Pairs found by distance come first, by ascending i, then image, then bin; forced bonds follow in
// their stored order. With searchByDistance false only the forced bonds are returned.
std::vector<NeighbourPair> referencePairs(const Structure& s, bool searchByDistance, double factor) {
  std::vector<NeighbourPair> out;
  const int n = static_cast<int>(s.atoms.size());
  const Cell& cell = s.cell;
  // A cell without volume counts as open even if its pbc flags are set, so nothing below divides
  // by a zero volume or inverts such a cell.
  const bool periodic = cell.hasVolume() && (cell.pbc[0] || cell.pbc[1] || cell.pbc[2]);
  auto radius = [&](int a) {
    return elementOf(s.atoms[static_cast<std::size_t>(a)].atomicNumber).covalentRadius;
  };
  auto sorted = [](std::vector<AtomPair> v) {
    // Stored pairs and looked-up keys go through the same normalization, so (5, 2) and (2, 5)
    // match. The sort is what lower_bound in contains relies on.
    for (auto& p : v) p = normalizedPair(p.first, p.second);
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto forbidden = sorted(s.forbiddenBonds);
  const auto forced = sorted(s.forcedBonds);
  auto contains = [](const std::vector<AtomPair>& v, int i, int j) {
    const AtomPair key = normalizedPair(i, j);
    auto it = std::lower_bound(v.begin(), v.end(), key);
    return it != v.end() && *it == key;
  };
  if (n > 0 && searchByDistance) {
    float rmax = 0.0f;
    for (int a = 0; a < n; ++a) rmax = std::max(rmax, radius(a));
    // The longest cutoff possible here, that of two atoms which both have the largest radius.
    const double R = (factor + factor) * static_cast<double>(rmax);
    std::vector<ImageShift> images;
    if (!periodic) {
      images.push_back({});
    } else {
      const double V = cell.volume();
      const double w[3] = {norm(cross(cell.b, cell.c)), norm(cross(cell.c, cell.a)),
                           norm(cross(cell.a, cell.b))};
      int cnt[3] = {0, 0, 0};
      // V / w[k] is the height of the cell between two opposite faces, so the count is the reach
      // in cell heights, rounded up. A reach of 3.5 over a height of 5 gives 1, hence images -1 to
      // 1. An open axis keeps only image 0.
      for (int k = 0; k < 3; ++k)
        if (cell.pbc[static_cast<std::size_t>(k)] && w[k] >= 1e-12)
          cnt[k] = static_cast<int>(std::ceil(R / (V / w[k])));
      for (int a = -cnt[0]; a <= cnt[0]; ++a)
        for (int b = -cnt[1]; b <= cnt[1]; ++b)
          for (int c = -cnt[2]; c <= cnt[2]; ++c)
            images.push_back({cell.a * static_cast<double>(a) + cell.b * static_cast<double>(b) +
                                  cell.c * static_cast<double>(c),
                              a, b, c});
    }
    Vec3 lo = s.atoms[0].position, hi = lo;
    for (const Atom& at : s.atoms) {
      lo = {std::min(lo.x, at.position.x), std::min(lo.y, at.position.y), std::min(lo.z, at.position.z)};
      hi = {std::max(hi.x, at.position.x), std::max(hi.y, at.position.y), std::max(hi.z, at.position.z)};
    }
    double h = std::max(0.001, R);
    std::array<int, 3> nb{};
    auto counts = [&] {
      nb[0u] = std::max(1, static_cast<int>(std::floor((hi.x - lo.x) / h)) + 1);
      nb[1u] = std::max(1, static_cast<int>(std::floor((hi.y - lo.y) / h)) + 1);
      nb[2u] = std::max(1, static_cast<int>(std::floor((hi.z - lo.z) / h)) + 1);
    };
    counts();
    const double total = static_cast<double>(nb[0u]) * nb[1u] * nb[2u];
    // Limits the bin count for sparse frames, where a stray atom stretches the box. With 10 atoms
    // the cap is 144; 1152 bins give a factor of 2, so the bin edge doubles. Edges only ever grow,
    // so one bin on each side still covers the reach R.
    const double cap = 8.0 * n + 64;
    if (total > cap) {
      const double sc = std::cbrt(total / cap);
      if (sc > 1) {
        h *= sc;
        counts();
      }
    }
    auto binCoord = [&](double x, double m, int count) {
      // Shifted positions may lie outside the box and fall into the border bins. Clamping never
      // moves two coordinates further apart, so atoms within one edge of each other stay in the
      // same or adjacent bins.
      return std::clamp(static_cast<int>(std::floor((x - m) / h)), 0, count - 1);
    };
    std::vector<int> head(static_cast<std::size_t>(nb[0u]) * nb[1u] * nb[2u], -1);
    std::vector<int> next(static_cast<std::size_t>(n), -1);
    for (int a = 0; a < n; ++a) {
      const Vec3& p = s.atoms[static_cast<std::size_t>(a)].position;
      const int b = binCoord(p.x, lo.x, nb[0u]) +
                    nb[0u] * (binCoord(p.y, lo.y, nb[1u]) + nb[1u] * binCoord(p.z, lo.z, nb[2u]));
      // Each atom goes in at the head, so a bin is later walked from the highest atom index to the
      // lowest. This fixes the order of the pairs.
      next[static_cast<std::size_t>(a)] = head[static_cast<std::size_t>(b)];
      head[static_cast<std::size_t>(b)] = a;
    }
    for (int i = 0; i < n; ++i)
      for (const ImageShift& t : images) {
        // Atom i is moved back instead of moving every j forward; the distance is the same, and
        // the bins need to hold only the unshifted atoms.
        const Vec3 q = s.atoms[static_cast<std::size_t>(i)].position - t.translation;
        const int qx = binCoord(q.x, lo.x, nb[0u]), qy = binCoord(q.y, lo.y, nb[1u]),
                  qz = binCoord(q.z, lo.z, nb[2u]);
        for (int z = std::max(0, qz - 1); z <= std::min(nb[2u] - 1, qz + 1); ++z)
          for (int y = std::max(0, qy - 1); y <= std::min(nb[1u] - 1, qy + 1); ++y)
            for (int x = std::max(0, qx - 1); x <= std::min(nb[0u] - 1, qx + 1); ++x)
              for (int j = head[static_cast<std::size_t>(x + nb[0u] * (y + nb[1u] * z))]; j != -1;
                   j = next[static_cast<std::size_t>(j)]) {
                // The pair (j, i) with the opposite shift is the same bond, so only j >= i is
                // kept.
                if (j < i) continue;
                if (j == i) {
                  if (norm2(t.translation) < 1e-12) continue;
                  // An atom bonded to its own image sees that bond under both t and -t. The one
                  // whose first nonzero index is positive stays: (1, -1, 0) is kept and (-1, 1, 0)
                  // dropped.
                  if (!(t.na > 0 || (t.na == 0 && t.nb > 0) || (t.na == 0 && t.nb == 0 && t.nc > 0)))
                    continue;
                }
                // A forbidden pair is dropped for every image. A forced pair is left to the loop
                // below, which would otherwise add it a second time.
                if (contains(forbidden, i, j) || contains(forced, i, j)) continue;
                const Vec3 d = s.atoms[static_cast<std::size_t>(j)].position + t.translation -
                               s.atoms[static_cast<std::size_t>(i)].position;
                const double c = static_cast<double>(radius(i) + radius(j)) * factor;
                // Squares are compared to avoid the root. With radii of 0.75 and a factor of 1.2
                // the cutoff is 1.8, squared 3.24. The lower bound drops atoms at a distance of
                // 0.4 or less.
                if (c * c > norm2(d) && norm2(d) > 0.16)
                  out.push_back({i, j, t.translation, s.bondOrder(i, j)});
              }
      }
  }
  for (const AtomPair& p : s.forcedBonds) {
    const int a = p.first, b = p.second;
    if (a < 0 || b < 0 || a >= n || b >= n || a == b) continue;
    Vec3 t;
    if (periodic) {
      // A forced bond goes to the nearest image by rounding the fractional difference along
      // periodic axes. A difference of 0.9 rounds to 1, so t is minus one cell vector and 0.1
      // remains.
      const Vec3 f = cell.cartesianToFractional(s.atoms[static_cast<std::size_t>(b)].position -
                                                s.atoms[static_cast<std::size_t>(a)].position);
      const Vec3 r{cell.pbc[0] ? std::round(f.x) : 0, cell.pbc[1] ? std::round(f.y) : 0,
                   cell.pbc[2] ? std::round(f.z) : 0};
      if (!(r == Vec3{})) t = -cell.fractionalToCartesian(r);
    }
    out.push_back({a, b, t, s.bondOrder(a, b)});
  }
  return out;
}

// Walks depth first from each atom, extending a path of distinct atoms to six and then looking for
// an edge back to the start. The map hands the rings out in ascending order of their canonical
// keys.
std::vector<CarbonRing> referenceRings(const CarbonGraph& graph) {
  using Key = std::array<std::int32_t, 6>;
  std::map<Key, CarbonRing> found;
  std::vector<bool> onPath(graph.size(), false);
  std::vector<std::int32_t> path;
  std::vector<LatticeShift> shifts;
  std::int32_t start = 0;
  std::function<void(std::int32_t, LatticeShift)> step = [&](std::int32_t c, LatticeShift acc) {
    if (path.size() == 6) {
      for (const CarbonEdge& e : graph[static_cast<std::size_t>(c)]) {
        // The shifts round the ring must cancel. A loop that ends at another image of the start
        // winds through the cell and is no closed ring.
        if (e.neighbour != start || !isZero(acc + e.shift)) continue;
        auto bonded = [&](std::int32_t a, std::int32_t b) {
          for (const CarbonEdge& x : graph[static_cast<std::size_t>(a)])
            if (x.neighbour == b) return true;
          return false;
        };
        bool chord = false;
        // Atoms two or three places apart must not be bonded, whichever image the bond leads to;
        // otherwise a shorter way crosses the ring.
        for (int k = 0; k < 6; ++k)
          chord =
              chord || bonded(path[static_cast<std::size_t>(k)], path[static_cast<std::size_t>((k + 2) % 6)]);
        for (int k = 0; k < 3; ++k)
          chord = chord || bonded(path[static_cast<std::size_t>(k)], path[static_cast<std::size_t>(k + 3)]);
        if (chord) continue;
        // Smallest of the twelve rotations and reflections.
        Key best{};
        bool first = true;
        for (int r = 0; r < 6; ++r)
          for (int dir : {1, -1}) {
            Key k;
            // The double modulo keeps the index in 0 to 5 when walking backwards: r = 1, m = 3
            // gives -2, then 4. For the path 4 1 3 9 7 2 the smallest key is 1 3 9 7 2 4.
            for (int m = 0; m < 6; ++m)
              k[static_cast<std::size_t>(m)] = path[static_cast<std::size_t>(((r + dir * m) % 6 + 6) % 6)];
            if (first || k < best) best = k;
            first = false;
          }
        // The first find is kept with its own direction and shifts, so the order of the edge lists
        // decides which of several closures counts.
        if (found.count(best)) continue;
        CarbonRing ring;
        std::copy(path.begin(), path.end(), ring.atoms.begin());
        std::copy(shifts.begin(), shifts.end(), ring.edgeShifts.begin());
        // The walk collected five shifts; the closing edge supplies the sixth, from the last atom
        // back to the first.
        ring.edgeShifts[5] = e.shift;
        found.emplace(best, ring);
      }
      return;
    }
    for (const CarbonEdge& e : graph[static_cast<std::size_t>(c)]) {
      if (onPath[static_cast<std::size_t>(e.neighbour)]) continue;
      onPath[static_cast<std::size_t>(e.neighbour)] = true;
      path.push_back(e.neighbour);
      shifts.push_back(e.shift);
      step(e.neighbour, acc + e.shift);
      // Undoes the step so the next edge starts from the same path.
      path.pop_back();
      shifts.pop_back();
      onPath[static_cast<std::size_t>(e.neighbour)] = false;
    }
  };
  for (std::size_t s = 0; s < graph.size(); ++s) {
    if (graph[s].empty()) continue;
    start = static_cast<std::int32_t>(s);
    onPath[s] = true;
    path = {start};
    shifts.clear();
    step(start, {});
    onPath[s] = false;
  }
  std::vector<CarbonRing> out;
  for (auto& [k, r] : found) out.push_back(r);
  return out;
}

RingPercolationReport referenceRingPercolation(const Structure& frame) {
  RingPercolationReport report;
  const std::size_t n = frame.atoms.size();
  const std::vector<std::int32_t> kinds = atomGroupKinds(frame, 1.15);
  double carbons = 0.0, free = 0.0;
  for (std::size_t a = 0; a < n; ++a)
    if (frame.atoms[a].atomicNumber == 6) {
      carbons += 1.0;
      // A kind of -1 means the atom is in no functional group.
      free += kinds[a] == -1 ? 1.0 : 0.0;
    }
  if (carbons >= 1.0) report.sp2Fraction = free / carbons;
  report.periodic = frame.cell.pbc;

  const std::vector<CarbonRing> rings = referenceRings(buildCarbonGraph(frame));
  double intact = 0.0;
  for (const CarbonRing& ring : rings) {
    RingEntry entry{ring.atoms, true, -1};
    for (std::int32_t a : ring.atoms) entry.intact = entry.intact && kinds[static_cast<std::size_t>(a)] == -1;
    intact += entry.intact ? 1.0 : 0.0;
    report.rings.push_back(entry);
  }
  if (!rings.empty()) report.intactFraction = intact / static_cast<double>(rings.size());

  std::vector<std::vector<std::pair<std::int32_t, LatticeShift>>> bonds(n);
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (!report.rings[r].intact) continue;
    // k % 6 closes the ring: at k = 6 the bond runs from atom 5 to atom 0 with shift 5. A bond
    // shared by two rings is listed twice, which does not affect the fill.
    for (std::size_t k = 1; k <= 6; ++k) {
      const std::int32_t a = rings[r].atoms[k - 1], b = rings[r].atoms[k % 6];
      bonds[static_cast<std::size_t>(a)].push_back({b, rings[r].edgeShifts[k - 1]});
      bonds[static_cast<std::size_t>(b)].push_back({a, -rings[r].edgeShifts[k - 1]});
    }
  }
  std::vector<std::int32_t> component(n, -1);
  std::vector<std::array<bool, 3>> flags;
  for (std::size_t i = 0; i < n; ++i) {
    if (bonds[i].empty() || component[i] != -1) continue;
    const auto c = static_cast<std::int32_t>(flags.size());
    flags.push_back({false, false, false});
    std::map<std::int32_t, LatticeShift> image{{static_cast<std::int32_t>(i), {}}};
    component[i] = c;
    std::deque<std::int32_t> queue{static_cast<std::int32_t>(i)};
    while (!queue.empty()) {
      const std::int32_t x = queue.front();
      queue.pop_front();
      for (const auto& [y, s] : bonds[static_cast<std::size_t>(x)]) {
        // Reaching a known atom in a different cell means the component is joined to its own image
        // along each axis that differs. An atom placed at (0, 0, 0) and met again at (1, 0, 0)
        // percolates along a.
        const LatticeShift candidate = image[x] + s;
        const auto known = image.find(y);
        if (known != image.end()) {
          flags.back()[0] = flags.back()[0] || known->second.na != candidate.na;
          flags.back()[1] = flags.back()[1] || known->second.nb != candidate.nb;
          flags.back()[2] = flags.back()[2] || known->second.nc != candidate.nc;
        } else {
          image[y] = candidate;
          component[static_cast<std::size_t>(y)] = c;
          queue.push_back(y);
        }
      }
    }
  }
  std::vector<std::int32_t> domainOf(flags.size(), -1);
  for (std::size_t r = 0; r < report.rings.size(); ++r) {
    RingEntry& entry = report.rings[r];
    if (!entry.intact) continue;
    // One atom is enough, since the ring's bonds put all six in one component. Domains are
    // numbered by their first intact ring, not by component: if ring 0 lies in component 1, that
    // becomes domain 0.
    const auto c = static_cast<std::size_t>(component[static_cast<std::size_t>(entry.atoms[0])]);
    if (domainOf[c] == -1) {
      domainOf[c] = static_cast<std::int32_t>(report.domains.size());
      report.domains.push_back({{}, flags[c]});
    }
    report.domains[static_cast<std::size_t>(domainOf[c])].rings.push_back(static_cast<std::int32_t>(r));
    entry.domain = domainOf[c];
  }
  for (std::size_t d = 0; d < report.domains.size(); ++d) {
    // The strict comparison leaves a tie with the lower domain index.
    if (report.largestDomain == -1 ||
        report.domains[static_cast<std::size_t>(report.largestDomain)].rings.size() <
            report.domains[d].rings.size())
      report.largestDomain = static_cast<std::int32_t>(d);
    for (std::size_t k = 0; k < 3; ++k)
      report.percolates[k] = report.percolates[k] || report.domains[d].percolates[k];
  }
  return report;
}

}  // namespace tarvelo::test
