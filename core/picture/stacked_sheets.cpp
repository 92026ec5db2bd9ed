#include "tarvelo/picture/detail/stacked_sheets.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarvelo::core::detail {

namespace {

/// The atom's height along the view's normal, Å: for a periodic view its fractional coordinate
/// along the normal axis (wrapped into the carbons' arc) times the spacing of the lattice planes.
double heightOf(const SheetProjection& view, const Structure& frame, std::int32_t atom) {
  if (!view.periodic) return dot(frame.atoms[static_cast<std::size_t>(atom)].position, view.normal);
  const Vec3 f = wrappedFractional(view, frame, atom);
  const double c = view.normalAxis == 0 ? f.x : view.normalAxis == 1 ? f.y : f.z;
  return c / norm(view.reciprocal[static_cast<std::size_t>(view.normalAxis)]);
}

std::int32_t findRoot(std::vector<std::int32_t>& parent, std::int32_t a) {
  while (parent[static_cast<std::size_t>(a)] != a) {
    parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
    a = parent[static_cast<std::size_t>(a)];
  }
  return a;
}

/// A network's or a sheet's stretch along the normal and its box in the drawing plane.
struct Extent {
  double low = INFINITY, high = -INFINITY;
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  double heightSum = 0.0;
  std::size_t atoms = 0;
  void add(double h, const PlanePoint& p) {
    low = std::min(low, h), high = std::max(high, h);
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    heightSum += h;
    ++atoms;
  }
  void add(const Extent& e) {
    low = std::min(low, e.low), high = std::max(high, e.high);
    minX = std::min(minX, e.minX), maxX = std::max(maxX, e.maxX);
    minY = std::min(minY, e.minY), maxY = std::max(maxY, e.maxY);
    heightSum += e.heightSum;
    atoms += e.atoms;
  }
  bool overlapsInPlane(const Extent& e) const {
    return minX <= e.maxX && e.minX <= maxX && minY <= e.maxY && e.minY <= maxY;
  }
};

}  // namespace

StackedSheets stackedSheets(const Structure& frame, const RingPercolationReport& report, const SheetProjection& view) {
  StackedSheets sheets;
  // Sheets more than sheetGap apart need the carbons to reach that far along the normal.
  if (!(view.normalExtent > sheetGap)) return sheets;
  const std::size_t n = frame.atoms.size();
  const auto inFrame = [&](std::int32_t a) { return a >= 0 && static_cast<std::size_t>(a) < n; };
  std::vector<std::int32_t> parent(n, -1);
  for (const RingEntry& ring : report.rings) {
    if (!std::all_of(ring.atoms.begin(), ring.atoms.end(), inFrame)) continue;
    for (const std::int32_t a : ring.atoms)
      if (parent[static_cast<std::size_t>(a)] < 0) parent[static_cast<std::size_t>(a)] = a;
    const std::int32_t root = findRoot(parent, ring.atoms[0]);
    for (std::size_t k = 1; k < 6; ++k) {
      const std::int32_t other = findRoot(parent, ring.atoms[k]);
      if (other != root) parent[static_cast<std::size_t>(other)] = root;
    }
  }
  // Each network's extent, networks numbered in the order of their first atom.
  std::vector<std::int32_t> networkOfRoot(n, -1);
  std::vector<std::int32_t> networkOfAtom(n, -1);
  std::vector<Extent> networks;
  std::vector<double> heights(n, 0.0);
  for (std::size_t a = 0; a < n; ++a) {
    if (parent[a] < 0) continue;
    const std::size_t root = static_cast<std::size_t>(findRoot(parent, static_cast<std::int32_t>(a)));
    if (networkOfRoot[root] < 0) {
      networkOfRoot[root] = static_cast<std::int32_t>(networks.size());
      networks.emplace_back();
    }
    networkOfAtom[a] = networkOfRoot[root];
    heights[a] = heightOf(view, frame, static_cast<std::int32_t>(a));
    networks[static_cast<std::size_t>(networkOfAtom[a])].add(heights[a],
                                                             projectAtom(view, frame, static_cast<std::int32_t>(a)));
  }
  if (networks.size() < 2) return sheets;

  // Networks by their lowest atom, joined while they reach within sheetGap of the sheet so far.
  std::vector<std::size_t> byLow(networks.size());
  std::iota(byLow.begin(), byLow.end(), std::size_t{0});
  std::stable_sort(byLow.begin(), byLow.end(),
                   [&](std::size_t x, std::size_t y) { return networks[x].low < networks[y].low; });
  std::vector<Extent> extents;
  std::vector<std::int32_t> sheetOfNetwork(networks.size(), 0);
  for (const std::size_t w : byLow) {
    if (extents.empty() || networks[w].low > extents.back().high + sheetGap) extents.emplace_back();
    extents.back().add(networks[w]);
    sheetOfNetwork[w] = static_cast<std::int32_t>(extents.size() - 1);
  }
  bool stacked = false;
  for (std::size_t s = 0; s < extents.size() && !stacked; ++s)
    for (std::size_t t = s + 1; t < extents.size() && !stacked; ++t) stacked = extents[s].overlapsInPlane(extents[t]);
  if (!stacked) return sheets;

  sheets.count = extents.size();
  for (const Extent& e : extents) sheets.height.push_back(e.heightSum / static_cast<double>(e.atoms));
  sheets.sheetOfAtom.resize(n);
  for (std::size_t a = 0; a < n; ++a) {
    if (networkOfAtom[a] >= 0) {
      sheets.sheetOfAtom[a] = sheetOfNetwork[static_cast<std::size_t>(networkOfAtom[a])];
      continue;
    }
    // The sheet whose stretch along the normal lies nearest; the lower one on a tie.
    const double h = heightOf(view, frame, static_cast<std::int32_t>(a));
    std::size_t nearest = 0;
    double best = INFINITY;
    for (std::size_t s = 0; s < extents.size(); ++s) {
      const double distance = std::max({extents[s].low - h, h - extents[s].high, 0.0});
      if (distance < best) best = distance, nearest = s;
    }
    sheets.sheetOfAtom[a] = static_cast<std::int32_t>(nearest);
  }
  return sheets;
}

}  // namespace tarvelo::core::detail
