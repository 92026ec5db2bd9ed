#include "tarvelo/picture/detail/tube_unrolling.hpp"

#include "tarvelo/picture/detail/sheet_projection.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvelo::core::detail {

namespace {

constexpr std::size_t minimumCarbons = 12;
constexpr double minimumLength = 2.0;  // Å along the axis: a lone ring lying flat is no tube

const Vec3& cellAxisVector(const Cell& cell, int k) { return k == 0 ? cell.a : k == 1 ? cell.b : cell.c; }

/// The tube's centre line through `centre` along the unit vector `axis` and its radius, when the
/// positions wrap around it as a tube's wall does.
std::optional<double> tubeRadius(const std::vector<Vec3>& positions, const Vec3& axis, Vec3& centre,
                                 double length) {
  if (length < minimumLength) return std::nullopt;
  centre = Vec3{};
  for (const Vec3& r : positions) centre += r;
  centre = centre / static_cast<double>(positions.size());
  Vec3 e1 = std::abs(axis.x) < 0.9 ? cross(axis, Vec3{1, 0, 0}) : cross(axis, Vec3{0, 1, 0});
  e1 = e1 / norm(e1);
  const Vec3 e2 = cross(axis, e1);
  // Within a quarter of the mean radius, no distance from the axis exceeds the least by more than
  // 1.25 / 0.75: a test on the squares that turns a sheet down within a few atoms.
  constexpr double widest = (1.25 / 0.75) * (1.25 / 0.75);
  double least = INFINITY, most = 0.0;
  for (const Vec3& r : positions) {
    const Vec3 d = r - centre;
    const double p = dot(d, e1), q = dot(d, e2);
    const double squared = p * p + q * q;
    least = std::min(least, squared), most = std::max(most, squared);
    if (!(most <= widest * least)) return std::nullopt;
  }
  double radius = 0.0;
  std::vector<double> angles;
  angles.reserve(positions.size());
  for (const Vec3& r : positions) {
    const Vec3 d = r - centre;
    const double p = dot(d, e1), q = dot(d, e2);
    radius += std::hypot(p, q);
    angles.push_back(std::atan2(q, p));
  }
  radius /= static_cast<double>(positions.size());
  if (!(radius >= 1.0)) return std::nullopt;
  for (const Vec3& r : positions) {
    const Vec3 d = r - centre;
    if (std::abs(std::hypot(dot(d, e1), dot(d, e2)) - radius) > 0.25 * radius) return std::nullopt;
  }
  std::sort(angles.begin(), angles.end());
  double gap = angles.front() + 2.0 * M_PI - angles.back();
  for (std::size_t k = 1; k < angles.size(); ++k) gap = std::max(gap, angles[k] - angles[k - 1]);
  if (gap > M_PI / 2.0) return std::nullopt;
  return radius;
}

/// The direction most nearly across the normals of all rings (the least eigenvector of the sum of
/// their outer products): a tube's axis, as every ring of its wall faces away from it. Each ring's
/// atoms are taken at their images nearest its first atom.
Vec3 acrossRingNormals(const Structure& frame, const RingPercolationReport& report,
                       const CarbonNetworks& networks) {
  std::array<std::array<double, 3>, 3> sum{};
  const std::size_t n = frame.atoms.size();
  const Cell& cell = frame.cell;
  for (const RingEntry& ring : report.rings) {
    if (!std::all_of(ring.atoms.begin(), ring.atoms.end(),
                     [&](std::int32_t a) { return a >= 0 && static_cast<std::size_t>(a) < n; }))
      continue;
    std::array<Vec3, 6> corner;
    const Vec3& first = networks.whole[static_cast<std::size_t>(ring.atoms[0])];
    for (std::size_t k = 0; k < 6; ++k) {
      Vec3 r = networks.whole[static_cast<std::size_t>(ring.atoms[k])];
      if (networks.periodic)
        for (std::size_t j = 0; j < 3; ++j)
          if (cell.pbc[j])
            r -= cellAxisVector(cell, static_cast<int>(j)) *
                 std::round(dot(networks.reciprocal[j], r - first));
      corner[k] = r;
    }
    Vec3 centre;
    for (const Vec3& r : corner) centre += r;
    centre = centre / 6.0;
    Vec3 normal;
    for (std::size_t k = 0; k < 6; ++k) normal += cross(corner[k] - centre, corner[(k + 1) % 6] - centre);
    const double length = norm(normal);
    if (!(length > 0.0)) continue;
    normal = normal / length;
    const double c[3] = {normal.x, normal.y, normal.z};
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) sum[i][j] += c[i] * c[j];
  }
  return symmetricEigenvectors(sum)[0];
}

}  // namespace

std::optional<UnrolledTube> unrolledTube(const Structure& frame, const RingPercolationReport& report,
                                         const CarbonNetworks& networks) {
  const std::size_t n = frame.atoms.size();
  if (networks.networkOfAtom.size() != n || networks.count == 0) return std::nullopt;
  std::vector<std::int32_t> wall;  // the ring atoms: groups and loose carbons stand off the wall
  for (std::size_t a = 0; a < n; ++a)
    if (networks.networkOfAtom[a] >= 0) wall.push_back(static_cast<std::int32_t>(a));
  if (wall.size() < minimumCarbons) return std::nullopt;
  for (const std::int32_t a : wall)
    if (!std::isfinite(norm2(networks.whole[static_cast<std::size_t>(a)]))) return std::nullopt;
  const Cell& cell = frame.cell;
  const bool periodic = networks.periodic;
  std::size_t largest = 0;
  for (std::size_t w = 1; w < networks.count; ++w)
    if (networks.atomCount[w] > networks.atomCount[largest]) largest = w;

  // Candidate axes: the periodic cell axes, then the direction across the rings' normals.
  struct Candidate {
    Vec3 axis;
    int cellAxis;
  };
  std::vector<Candidate> candidates;
  if (periodic)
    for (int k = 0; k < 3; ++k)
      if (cell.pbc[static_cast<std::size_t>(k)]) {
        const Vec3& v = cellAxisVector(cell, k);
        candidates.push_back({v / norm(v), k});
      }
  if (report.rings.size() >= 3) candidates.push_back({acrossRingNormals(frame, report, networks), -1});

  // Whole cells along the periodic axes other than `along` that bring r nearest `to`.
  const auto nearestImage = [&](Vec3 r, const Vec3& to, int along) {
    if (!periodic) return r;
    for (std::size_t j = 0; j < 3; ++j)
      if (cell.pbc[j] && static_cast<int>(j) != along)
        r -= cellAxisVector(cell, static_cast<int>(j)) * std::round(dot(networks.reciprocal[j], r - to));
    return r;
  };
  for (const Candidate& candidate : candidates) {
    // Every network beside the largest is moved whole to its image nearest the largest one: the
    // patches of an oxidised tube's wall.
    std::vector<Vec3> centroid(networks.count);
    for (const std::int32_t a : wall)
      centroid[static_cast<std::size_t>(networks.networkOfAtom[static_cast<std::size_t>(a)])] +=
          networks.whole[static_cast<std::size_t>(a)];
    std::vector<Vec3> moved(networks.count);
    for (std::size_t w = 0; w < networks.count; ++w) {
      centroid[w] = centroid[w] / static_cast<double>(networks.atomCount[w]);
      moved[w] = nearestImage(centroid[w], centroid[largest], candidate.cellAxis) - centroid[w];
    }
    std::vector<Vec3> positions;
    positions.reserve(wall.size());
    for (const std::int32_t a : wall)
      positions.push_back(
          networks.whole[static_cast<std::size_t>(a)] +
          moved[static_cast<std::size_t>(networks.networkOfAtom[static_cast<std::size_t>(a)])]);
    double low = INFINITY, high = -INFINITY;
    for (const Vec3& r : positions) low = std::min(low, dot(r, candidate.axis)), high = std::max(high, dot(r, candidate.axis));
    const double period = candidate.cellAxis >= 0 ? norm(cellAxisVector(cell, candidate.cellAxis)) : 0.0;
    Vec3 centre;
    const std::optional<double> radius =
        tubeRadius(positions, candidate.axis, centre, candidate.cellAxis >= 0 ? period : high - low);
    if (!radius) continue;

    // Around, along and out of the wall, in that order a right-handed frame: seen from outside.
    const Vec3 axis = candidate.axis;
    Vec3 e1 = std::abs(axis.x) < 0.9 ? cross(axis, Vec3{1, 0, 0}) : cross(axis, Vec3{0, 1, 0});
    e1 = e1 / norm(e1);
    const Vec3 e2 = cross(axis, e1);
    UnrolledTube tube;
    tube.radius = *radius;
    tube.cellAxis = candidate.cellAxis;
    tube.frame = frame;
    const double start = candidate.cellAxis >= 0 ? 0.0 : low;
    for (std::size_t a = 0; a < n; ++a) {
      const std::int32_t w = networks.networkOfAtom[a];
      // An atom off the wall at its image nearest the tube's centre line.
      const Vec3 r = w >= 0 ? networks.whole[a] + moved[static_cast<std::size_t>(w)]
                            : nearestImage(frame.atoms[a].position, centre, candidate.cellAxis);
      const Vec3 d = r - centre;
      const double p = dot(d, e1), q = dot(d, e2);
      tube.frame.atoms[a].position = {*radius * std::atan2(q, p), dot(r, axis) - start,
                                      std::hypot(p, q) - *radius};
    }
    const double length = candidate.cellAxis >= 0 ? period : std::max(high - low, minimumLength);
    tube.frame.cell = Cell{{2.0 * M_PI * *radius, 0, 0}, {0, length, 0}, {0, 0, 4.0 * *radius + 20.0},
                           {true, candidate.cellAxis >= 0, false}};
    return tube;
  }
  return std::nullopt;
}

}  // namespace tarvelo::core::detail
