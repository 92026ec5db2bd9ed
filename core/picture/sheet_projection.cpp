#include "tarvelo/picture/detail/sheet_projection.hpp"

#include "tarvelo/picture/detail/whole_number.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tarvelo::core::detail {

namespace {

double component(const Vec3& f, int k) { return k == 0 ? f.x : k == 1 ? f.y : f.z; }
double& component(Vec3& f, int k) { return k == 0 ? f.x : k == 1 ? f.y : f.z; }
const Vec3& axis(const Cell& cell, int k) { return k == 0 ? cell.a : k == 1 ? cell.b : cell.c; }

/// The spread of one fractional coordinate over the sampled atoms. Along a periodic axis it is the
/// smallest arc of the unit circle holding all values (taken modulo 1): values go into bins and
/// only gaps between occupied bins are measured, which finds the largest gap exactly whenever it
/// is wider than a bin, and in linear time. Along another axis it is the plain range.
struct CoordinateSpread {
  static constexpr std::size_t bins = 4096;
  /// Neighbouring atoms mostly fall into one bin: two sets of bins, taken in turn, keep each
  /// update from waiting for the one before. Minimum and maximum do not depend on the order.
  static constexpr std::size_t sets = 2;
  struct Range {
    double low = 2.0;
    double high = -1.0;
  };

  bool periodic = false;
  std::vector<Range> ranges;  ///< periodic: bin b of set s at b * sets + s
  double low = 0.0, high = 0.0;
  bool empty = true;
  bool sawNaN = false;  ///< not periodic: NaN orders differently in std::minmax_element

  void add(std::size_t set, double x) {
    if (periodic) {
      // A NaN falls into the last bin and changes nothing there.
      x -= floorInline(x);
      const std::size_t b = std::min(bins - 1, static_cast<std::size_t>(x * static_cast<double>(bins)));
      Range& r = ranges[b * sets + set];
      r.low = std::min(r.low, x);
      r.high = std::max(r.high, x);
    } else if (x != x) {
      sawNaN = true;
    } else if (empty) {
      low = high = x;
      empty = false;
    } else {
      low = std::min(low, x);
      high = std::max(high, x);
    }
  }

  /// Start and length of the spread.
  std::pair<double, double> arc() const {
    if (!periodic) return {low, high - low};
    double gap = -1.0;
    double start = 0.0;
    double previous = -1.0;  // highest value of the last occupied bin
    double first = -1.0;
    for (std::size_t b = 0; b < bins; ++b) {
      Range bin;
      for (std::size_t set = 0; set < sets; ++set) {
        bin.low = std::min(bin.low, ranges[b * sets + set].low);
        bin.high = std::max(bin.high, ranges[b * sets + set].high);
      }
      if (bin.high < 0) continue;
      if (previous < 0) {
        first = bin.low;
      } else if (bin.low - previous > gap) {
        gap = bin.low - previous;
        start = bin.low;
      }
      previous = bin.high;
    }
    if (previous < 0) return {0.0, 0.0};
    if (first + 1.0 - previous > gap) {
      gap = first + 1.0 - previous;
      start = first;
    }
    return {start, 1.0 - gap};
  }
};

/// Eigenvectors of a symmetric 3×3 matrix by Jacobi rotations, ordered by ascending eigenvalue.
std::array<Vec3, 3> eigenvectors(std::array<std::array<double, 3>, 3> m) {
  std::array<std::array<double, 3>, 3> vectors{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = m[0][1] * m[0][1] + m[0][2] * m[0][2] + m[1][2] * m[1][2];
    const double scale = m[0][0] * m[0][0] + m[1][1] * m[1][1] + m[2][2] * m[2][2];
    if (off <= 1e-24 * scale || off == 0.0) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double mkp = m[k][p], mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        for (int k = 0; k < 3; ++k) {
          const double mpk = m[p][k], mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = vectors[k][p], vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
  }
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int i, int j) { return m[i][i] < m[j][j]; });
  std::array<Vec3, 3> result;
  for (int r = 0; r < 3; ++r) {
    const int k = order[static_cast<std::size_t>(r)];
    result[static_cast<std::size_t>(r)] = {vectors[0][static_cast<std::size_t>(k)],
                                           vectors[1][static_cast<std::size_t>(k)],
                                           vectors[2][static_cast<std::size_t>(k)]};
  }
  return result;
}

std::vector<std::int32_t> sampleAtoms(const Structure& frame) {
  std::vector<std::int32_t> carbons;
  for (std::size_t a = 0; a < frame.atoms.size(); ++a)
    if (frame.atoms[a].atomicNumber == 6) carbons.push_back(static_cast<std::int32_t>(a));
  if (carbons.empty())
    for (std::size_t a = 0; a < frame.atoms.size(); ++a) carbons.push_back(static_cast<std::int32_t>(a));
  return carbons;
}

/// Seen along the direction of least spread; a direction within 1e-6 rad of a Cartesian axis is
/// taken as that axis, so that a flake in the xy plane is drawn with x to the right and y up.
void flakeView(SheetProjection& view, const Structure& frame, const std::vector<std::int32_t>& sample) {
  if (sample.size() < 3) return;
  Vec3 mean;
  for (std::int32_t a : sample) mean += frame.atoms[static_cast<std::size_t>(a)].position;
  mean = mean / static_cast<double>(sample.size());
  std::array<std::array<double, 3>, 3> covariance{};
  for (std::int32_t a : sample) {
    const Vec3 d = frame.atoms[static_cast<std::size_t>(a)].position - mean;
    const double c[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        covariance[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += c[i] * c[j];
  }
  const std::array<Vec3, 3> e = eigenvectors(covariance);
  const Vec3 n = e[0];
  double low = INFINITY, high = -INFINITY;
  for (std::int32_t a : sample) {
    const double h = dot(frame.atoms[static_cast<std::size_t>(a)].position, n);
    low = std::min(low, h), high = std::max(high, h);
  }
  view.normalExtent = high - low;
  const Vec3 cartesian[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 3; ++k)
    if (std::abs(component(n, k)) > 1.0 - 5e-13) {
      view.normal = cartesian[k];
      view.u = cartesian[(k + 1) % 3];
      view.v = cartesian[(k + 2) % 3];
      return;
    }
  view.normal = n;
  view.u = e[2];
  // A fixed sign per direction keeps the picture from flipping between nearly equal frames.
  const double largest = std::max({std::abs(view.u.x), std::abs(view.u.y), std::abs(view.u.z)});
  const double lead = std::abs(view.u.x) == largest   ? view.u.x
                      : std::abs(view.u.y) == largest ? view.u.y
                                                      : view.u.z;
  if (lead < 0) view.u = -view.u;
  if (component(view.normal, 2) < 0 || (component(view.normal, 2) == 0 && view.normal.x + view.normal.y < 0))
    view.normal = -view.normal;
  view.v = cross(view.normal, view.u);
}

void periodicView(SheetProjection& view, const Structure& frame, const CarbonNetworks& networks) {
  const Cell& cell = frame.cell;
  view.periodic = true;
  view.cell = cell;
  const std::size_t n = frame.atoms.size();
  // The reciprocal vectors once, not per atom as Cell::cartesianToFractional would.
  const double det = cell.determinant();
  view.reciprocal = {cross(cell.b, cell.c) / det, cross(cell.c, cell.a) / det, cross(cell.a, cell.b) / det};
  const auto& reciprocal = view.reciprocal;
  // The spread of the carbons (of all atoms when there is no carbon) along each axis, gathered in
  // the same pass.
  std::array<CoordinateSpread, 3> spreads;
  for (std::size_t k = 0; k < 3; ++k) {
    spreads[k].periodic = cell.pbc[k];
    if (cell.pbc[k]) spreads[k].ranges.resize(CoordinateSpread::bins * CoordinateSpread::sets);
  }
  auto sample = [&](std::size_t count, const Vec3& f) {
    const std::size_t set = count % CoordinateSpread::sets;
    spreads[0].add(set, f.x);
    spreads[1].add(set, f.y);
    spreads[2].add(set, f.z);
  };
  auto fractional = [&](std::size_t a) {
    const Vec3& r = frame.atoms[a].position;
    return Vec3{dot(reciprocal[0], r), dot(reciprocal[1], r), dot(reciprocal[2], r)};
  };
  std::size_t carbons = 0;
  for (std::size_t a = 0; a < n; ++a)
    if (frame.atoms[a].atomicNumber == 6) sample(carbons++, fractional(a));
  if (carbons == 0)
    for (std::size_t a = 0; a < n; ++a) sample(a, fractional(a));
  if (n == 0) sample(0, Vec3{});

  // Extent along an axis in Å: the spread of the fractional coordinate (on the circle when
  // periodic) times the distance between the lattice planes across that axis.
  const double volume = cell.volume();
  std::array<std::pair<double, double>, 3> arcs{};
  int normalAxis = 2;
  double smallest = 0.0;
  for (int k = 2; k >= 0; --k) {
    const CoordinateSpread& spread = spreads[static_cast<std::size_t>(k)];
    if (spread.sawNaN) {
      // As std::minmax_element orders them, NaN included.
      std::vector<double> values;
      for (std::size_t a = 0; a < n; ++a)
        if (carbons == 0 || frame.atoms[a].atomicNumber == 6) values.push_back(component(fractional(a), k));
      const auto [low, high] = std::minmax_element(values.begin(), values.end());
      arcs[static_cast<std::size_t>(k)] = {*low, *high - *low};
    } else {
      arcs[static_cast<std::size_t>(k)] = spread.arc();
    }
    const double spacing = volume / norm(cross(axis(cell, (k + 1) % 3), axis(cell, (k + 2) % 3)));
    // With carbon networks, the axis along which the thickest of them is thinnest: sheets far apart
    // along their normal spread further along it, all together, than along the cell's other axes.
    double extent = 0.0;
    if (networks.count > 0) {
      for (std::size_t w = 0; w < networks.count; ++w)
        extent = std::max(extent, (networks.high[w][static_cast<std::size_t>(k)] -
                                   networks.low[w][static_cast<std::size_t>(k)]) *
                                      spacing);
    } else {
      extent = arcs[static_cast<std::size_t>(k)].second * spacing;
    }
    if (k == 2 || extent < smallest - 1e-9) {
      smallest = extent;
      normalAxis = k;
    }
  }
  view.normalAxis = normalAxis;
  view.normalExtent =
      arcs[static_cast<std::size_t>(normalAxis)].second *
      (volume / norm(cross(axis(cell, (normalAxis + 1) % 3), axis(cell, (normalAxis + 2) % 3))));
  const int i = (normalAxis + 1) % 3;
  const int j = (normalAxis + 2) % 3;
  const Vec3& ai = axis(cell, i);
  view.u = ai / norm(ai);
  Vec3 normal = cross(ai, axis(cell, j));
  normal = normal / norm(normal);
  view.normal = normal;
  view.v = cross(normal, view.u);
  for (int k = 0; k < 3; ++k)
    view.wraps[static_cast<std::size_t>(k)] = cell.pbc[static_cast<std::size_t>(k)] && k != normalAxis;

  const double start = arcs[static_cast<std::size_t>(normalAxis)].first;
  view.normalStart = start;
  view.normalWraps = cell.pbc[static_cast<std::size_t>(normalAxis)];
  for (int k = 0; k < 3; ++k) {
    const Vec3& ak = axis(cell, k);
    const PlanePoint shift{dot(ak, view.u), dot(ak, view.v)};
    view.axisShift[static_cast<std::size_t>(k)] = shift;
    view.finiteShifts = view.finiteShifts && std::isfinite(shift.x) && std::isfinite(shift.y);
  }

  Vec3 height;
  component(height, normalAxis) = start + arcs[static_cast<std::size_t>(normalAxis)].second / 2.0;
  const Vec3 base = cell.fractionalToCartesian(height);
  const Vec3 corners[4] = {base, base + ai, base + ai + axis(cell, j), base + axis(cell, j)};
  for (int c = 0; c < 4; ++c)
    view.cellOutline[static_cast<std::size_t>(c)] = {dot(corners[c], view.u), dot(corners[c], view.v)};
}

}  // namespace

std::array<Vec3, 3> symmetricEigenvectors(const std::array<std::array<double, 3>, 3>& matrix) {
  return eigenvectors(matrix);
}

SheetProjection sheetProjection(const Structure& frame) { return sheetProjection(frame, CarbonNetworks{}); }

SheetProjection sheetProjection(const Structure& frame, const CarbonNetworks& networks) {
  SheetProjection view;
  const bool periodic =
      frame.cell.hasVolume() && (frame.cell.pbc[0] || frame.cell.pbc[1] || frame.cell.pbc[2]);
  if (periodic) {
    periodicView(view, frame, networks);
  } else {
    flakeView(view, frame, sampleAtoms(frame));
  }
  return view;
}

namespace {

/// projectRing for a cycle of up to maxCycleAtoms atoms: points[k] for atoms[k], k < n.
void projectAtoms(const SheetProjection& projection, const Structure& frame, const std::int32_t* atoms,
                  std::size_t n, PlanePoint* points) {
  if (!projection.periodic) {
    for (std::size_t k = 0; k < n; ++k) points[k] = projectAtom(projection, frame, atoms[k]);
    return;
  }
  std::array<Vec3, maxCycleAtoms> fractional;
  for (std::size_t k = 0; k < n; ++k) {
    fractional[k] = wrappedFractional(projection, frame, atoms[k]);
    points[k] = planePoint(projection, fractional[k]);
  }
  // Whole cell shifts per atom: each atom's image nearest the one before it, then the ring as a
  // whole moved so that its centre lies in the cell.
  std::array<std::array<double, 3>, maxCycleAtoms> shift{};
  for (int axisIndex = 0; axisIndex < 3; ++axisIndex) {
    if (!projection.wraps[static_cast<std::size_t>(axisIndex)]) continue;
    double previous = component(fractional[0], axisIndex);
    double unwrapped = previous;
    double centre = previous;
    for (std::size_t k = 1; k < n; ++k) {
      const double f = component(fractional[k], axisIndex);
      double d = f - previous;
      d -= floorInline(d + 0.5);
      unwrapped += d;
      shift[k][static_cast<std::size_t>(axisIndex)] = unwrapped - f;
      centre += unwrapped;
      previous = f;
    }
    const double whole = floorInline(centre / static_cast<double>(n));
    for (std::size_t k = 0; k < n; ++k) {
      // Image shifts are whole numbers up to rounding: snap them.
      const double s = floorInline(shift[k][static_cast<std::size_t>(axisIndex)] + 0.5) - whole;
      points[k].x += s * projection.axisShift[static_cast<std::size_t>(axisIndex)].x;
      points[k].y += s * projection.axisShift[static_cast<std::size_t>(axisIndex)].y;
    }
  }
}

}  // namespace

std::array<PlanePoint, 6> projectRing(const SheetProjection& projection, const Structure& frame,
                                      const std::array<std::int32_t, 6>& atoms) {
  std::array<PlanePoint, 6> points{};
  projectAtoms(projection, frame, atoms.data(), 6, points.data());
  return points;
}

std::vector<PlanePoint> projectCycle(const SheetProjection& projection, const Structure& frame,
                                     std::span<const std::int32_t> atoms) {
  if (atoms.size() > maxCycleAtoms)
    throw std::runtime_error("A ring of " + std::to_string(atoms.size()) + " atoms is longer than a picture draws (" +
                             std::to_string(maxCycleAtoms) + ").");
  std::vector<PlanePoint> points(atoms.size());
  if (!atoms.empty()) projectAtoms(projection, frame, atoms.data(), atoms.size(), points.data());
  return points;
}

}  // namespace tarvelo::core::detail
