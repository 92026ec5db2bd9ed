#include "tarvelo/analysis/detail/search_plan.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/covalent_radii.hpp"
#include "tarvelo/analysis/detail/frame_checks.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/detail/stream_prefetch.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace tarvelo::core::detail {

namespace {

// Beyond this a double no longer resolves bond lengths to better than about 1e-4 Å.
constexpr double maxCoordinate = 1e12;  // Å
// A periodic axis whose faces are closer than this has no meaningful images.
constexpr double minFaceSpacing = 1e-3;  // Å
constexpr double maxImagesPerAxis = 1000.0;
constexpr double maxImageQueries = 4e9;  // atoms × images
// The image list itself: a cell of 1 Å edges needs a few thousand images.
constexpr double maxImages = 1e6;

const char* axisName(int k) { return k == 0 ? "a" : k == 1 ? "b" : "c"; }

/// Fails on the first atom whose position is not finite or too large to resolve bond lengths;
/// otherwise returns the extent of the atoms (of which there is at least one).
AtomExtent checkAtoms(const Structure& structure, int threads) {
  const std::size_t n = structure.atoms.size();
  std::vector<std::size_t> firstBad(chunkCount(n, atomsPerChunk), n);
  const Vec3& first = structure.atoms[0].position;
  std::vector<AtomExtent> extents(firstBad.size(), AtomExtent{first, first});
  const CovalentRadii radii;
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    AtomExtent& extent = extents[chunk];
    for (std::size_t k = begin; k < end; ++k) {
      prefetchAhead(structure.atoms.data(), k);
      const Vec3& p = structure.atoms[k].position;
      // Also false for a coordinate that is not a number.
      if (!(std::abs(p.x) <= maxCoordinate && std::abs(p.y) <= maxCoordinate &&
            std::abs(p.z) <= maxCoordinate)) {
        firstBad[chunk] = k;
        return;
      }
      extent.add(p, radii(structure.atoms[k].atomicNumber));
    }
  });
  const std::size_t k = *std::min_element(firstBad.begin(), firstBad.end());
  if (k < n) {
    const Vec3& p = structure.atoms[k].position;
    if (!isFinite(p)) failNotFinitePosition(k);
    detail::fail("Atom " + std::to_string(k) + " has a coordinate of " + formatNumber(maxAbs(p)) +
                 " Å; coordinates beyond 1e12 Å are too large to resolve bond lengths.");
  }
  AtomExtent extent = extents[0];
  for (const AtomExtent& e : extents) extent.add(e);
  return extent;
}

void checkCellSize(const Cell& cell) {
  for (const Vec3* v : {&cell.a, &cell.b, &cell.c})
    if (maxAbs(*v) > maxCoordinate)
      detail::fail("The periodic cell has a lattice vector component of " + formatNumber(maxAbs(*v)) +
                   " Å; cell vectors beyond 1e12 Å are too large to handle.");
}

/// Distance between the two cell faces crossed along each axis; infinite where the other two
/// vectors are (nearly) parallel, since that axis then gets no images.
std::array<double, 3> faceSpacings(const Cell& cell) {
  const double volume = cell.volume();
  const std::array<double, 3> widths{norm(cross(cell.b, cell.c)), norm(cross(cell.c, cell.a)),
                                     norm(cross(cell.a, cell.b))};
  std::array<double, 3> spacing{};
  for (int k = 0; k < 3; ++k) spacing[k] = widths[k] < 1e-12 ? INFINITY : volume / widths[k];
  return spacing;
}

void checkFaceSpacings(const Cell& cell) {
  const std::array<double, 3> spacing = faceSpacings(cell);
  for (int k = 0; k < 3; ++k)
    if (cell.pbc[k] && spacing[k] < minFaceSpacing)
      detail::fail(std::string("The periodic cell is nearly flat: its faces along axis ") + axisName(k) +
                   " are only " + formatNumber(spacing[k]) + " Å apart.");
}

std::vector<Image> imageList(const Structure& structure, bool periodic, double searchRadius) {
  if (!periodic) return {Image{{}, {}, true, false}};
  const Cell& cell = structure.cell;
  const std::array<double, 3> spacing = faceSpacings(cell);
  std::array<std::int32_t, 3> count{0, 0, 0};
  double total = 1.0;
  for (int k = 0; k < 3; ++k) {
    if (!cell.pbc[k] || std::isinf(spacing[k])) continue;
    const double images = std::ceil(searchRadius / spacing[k]);
    if (images > maxImagesPerAxis)
      detail::fail(std::string("The periodic cell is too thin for a bond search: its faces along axis ") +
                   axisName(k) + " are " + formatNumber(spacing[k]) + " Å apart, so a bond could reach " +
                   formatNumber(images) + " cells away.");
    count[k] = static_cast<std::int32_t>(images);
    total *= 2.0 * images + 1.0;
  }
  // Bonds name their image by a 32-bit index.
  if (total * static_cast<double>(structure.atoms.size()) > maxImageQueries || total > maxImages)
    detail::fail("The periodic cell is too small for a bond search: each of the frame's " +
                 std::to_string(structure.atoms.size()) + " atoms would have to be checked against " +
                 formatNumber(total) + " periodic images.");
  std::vector<Image> images;
  images.reserve(static_cast<std::size_t>(total));
  for (std::int32_t na = -count[0]; na <= count[0]; ++na)
    for (std::int32_t nb = -count[1]; nb <= count[1]; ++nb)
      for (std::int32_t nc = -count[2]; nc <= count[2]; ++nc) {
        const Vec3 t = cell.a * static_cast<double>(na) + cell.b * static_cast<double>(nb) +
                       cell.c * static_cast<double>(nc);
        const bool self = norm2(t) < 1e-12;
        const bool positive = na > 0 || (na == 0 && (nb > 0 || (nb == 0 && nc > 0)));
        images.push_back({t, {na, nb, nc}, self, positive});
      }
  return images;
}

/// The longest cut-off of a pair whose two elements both occur in the frame; 0 when none does.
double longestCutoffPresent(const Structure& structure, std::span<const BondCutoff> cutoffs) {
  std::array<bool, elementCount> present{};
  for (const Atom& atom : structure.atoms)
    if (atom.atomicNumber >= 1 && atom.atomicNumber < elementCount)
      present[static_cast<std::size_t>(atom.atomicNumber)] = true;
  double longest = 0.0;
  for (const BondCutoff& c : cutoffs)
    if (present[static_cast<std::size_t>(c.first)] && present[static_cast<std::size_t>(c.second)])
      longest = std::max(longest, c.distance);
  return longest;
}

}  // namespace

SearchPlan planSearch(const Structure& structure, bool searchByDistance, const BondRule& rule, int threads) {
  const double radiusFactor = rule.radiusFactor;
  if (!std::isfinite(radiusFactor) || radiusFactor < 0.0)
    detail::fail("The bond radius factor " + formatNumber(radiusFactor) +
                 " is not a finite, non-negative number.");
  const std::size_t n = structure.atoms.size();
  if (n > static_cast<std::size_t>(INT32_MAX))
    detail::fail("The frame has more atoms than a bond search can index.");
  const Cell& cell = structure.cell;
  const bool anyPbc = cell.pbc[0] || cell.pbc[1] || cell.pbc[2];
  SearchPlan plan;
  plan.periodic = cell.hasVolume() && anyPbc;
  if (n > 0) plan.atoms = checkAtoms(structure, threads);
  // A cell that is not a number has no volume, yet it is no more "no cell" than a position that is
  // not a number is "no atom".
  if (n > 0 && anyPbc) checkCellFinite(cell);
  if (n > 0 && plan.periodic) {
    checkCellSize(cell);
    checkFaceSpacings(cell);
  }
  if (n > 0 && searchByDistance) {
    plan.searchRadius = (radiusFactor + radiusFactor) * static_cast<double>(plan.atoms.largestRadius);
    if (!rule.cutoffs.empty())
      plan.searchRadius = std::max(plan.searchRadius, longestCutoffPresent(structure, rule.cutoffs));
    // Every cut-off is at most the search radius, and bonds must be longer than 0.4 Å.
    plan.byDistance = plan.searchRadius * plan.searchRadius > minimumBondLengthSquared;
    if (plan.byDistance) plan.images = imageList(structure, plan.periodic, plan.searchRadius);
  }
  return plan;
}

}  // namespace tarvelo::core::detail
