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

StackedSheets stackedSheets(const Structure& frame, const CarbonNetworks& carbon,
                            const SheetProjection& view) {
  StackedSheets sheets;
  // Sheets more than sheetGap apart need the carbons to reach that far along the normal.
  if (!(view.normalExtent > sheetGap) || carbon.count < 2) return sheets;
  const std::size_t n = frame.atoms.size();
  // Each network's extent from its whole atoms: a sheet split by the cell's face along the normal
  // lies at one height. A periodic normal puts each network's mean height into the carbons' arc.
  const auto wholeHeight = [&](std::size_t a) {
    const Vec3& r = carbon.whole[a];
    if (!view.periodic) return dot(r, view.normal);
    return dot(view.reciprocal[static_cast<std::size_t>(view.normalAxis)], r);
  };
  std::vector<double> heightSum(carbon.count, 0.0);
  for (std::size_t a = 0; a < n; ++a)
    if (carbon.networkOfAtom[a] >= 0)
      heightSum[static_cast<std::size_t>(carbon.networkOfAtom[a])] += wholeHeight(a);
  std::vector<double> shift(carbon.count, 0.0);
  const double spacing =
      view.periodic ? 1.0 / norm(view.reciprocal[static_cast<std::size_t>(view.normalAxis)]) : 1.0;
  if (view.periodic && view.normalWraps)
    for (std::size_t w = 0; w < carbon.count; ++w) {
      const double mean = heightSum[w] / static_cast<double>(carbon.atomCount[w]);
      shift[w] = -std::floor(mean - view.normalStart);
    }
  std::vector<Extent> networks(carbon.count);
  const std::vector<std::int32_t>& networkOfAtom = carbon.networkOfAtom;
  for (std::size_t a = 0; a < n; ++a) {
    if (networkOfAtom[a] < 0) continue;
    const auto w = static_cast<std::size_t>(networkOfAtom[a]);
    networks[w].add((wholeHeight(a) + shift[w]) * spacing,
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
  const double period = spacing;  // periodic: a whole cell along the normal, Å
  std::vector<double> height;
  for (const Extent& e : extents) {
    double h = e.heightSum / static_cast<double>(e.atoms);
    // Told within the cell, as the file's positions are: a sheet at the cell's face at 0, not 20 Å.
    if (view.periodic && view.normalWraps) {
      h -= period * std::floor(h / period);
      if (h > period - 0.05) h -= period;
    }
    height.push_back(h);
  }
  // Lowest first, by the heights as told.
  std::vector<std::size_t> order(extents.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return height[x] < height[y]; });
  std::vector<std::int32_t> rank(extents.size());
  for (std::size_t r = 0; r < order.size(); ++r) {
    rank[order[r]] = static_cast<std::int32_t>(r);
    sheets.height.push_back(height[order[r]]);
  }
  for (std::int32_t& sheet : sheetOfNetwork) sheet = rank[static_cast<std::size_t>(sheet)];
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
    sheets.sheetOfAtom[a] = rank[nearest];
  }
  return sheets;
}

}  // namespace tarvelo::core::detail
