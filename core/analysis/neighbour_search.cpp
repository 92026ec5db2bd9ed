#include "tarvelo/analysis/neighbour_search.hpp"

#include "tarvelo/analysis/detail/compact_bonds.hpp"

#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tarvelo::core {
namespace {

// Beyond this a double no longer resolves bond lengths to better than about 1e-4 Å.
constexpr double maxCoordinate = 1e12;  // Å
// A periodic axis whose faces are closer than this has no meaningful images.
constexpr double minFaceSpacing = 1e-3;  // Å
constexpr double maxImagesPerAxis = 1000.0;
constexpr double maxImageQueries = 4e9;  // atoms × images
// Distance checks allowed per atom (plus a fixed allowance) before the frame counts as packed
// too densely: a real material needs a few dozen.
constexpr double checksPerAtom = 1000.0;
constexpr double checksAllowance = 16777216.0;
// Bonds allowed per atom (plus a fixed allowance): even close-packed metals have under ten.
constexpr std::size_t pairsPerAtom = 16;
constexpr std::size_t pairsAllowance = 65536;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

const char* axisName(int k) { return k == 0 ? "a" : k == 1 ? "b" : "c"; }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
double maxAbs(const Vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

void checkAtoms(const Structure& structure) {
  for (std::size_t k = 0; k < structure.atoms.size(); ++k) {
    const Vec3& p = structure.atoms[k].position;
    if (!finite(p))
      throw std::runtime_error("Atom " + std::to_string(k) +
                               " has a coordinate that is not a finite number.");
    if (maxAbs(p) > maxCoordinate)
      throw std::runtime_error("Atom " + std::to_string(k) + " has a coordinate of " + number(maxAbs(p)) +
                               " Å; coordinates beyond 1e12 Å are too large to resolve bond lengths.");
  }
}

void checkCellFinite(const Cell& cell) {
  for (const Vec3* v : {&cell.a, &cell.b, &cell.c})
    if (!finite(*v))
      throw std::runtime_error(
          "The periodic cell has a lattice vector component that is not a finite number.");
}

void checkCell(const Cell& cell) {
  for (const Vec3* v : {&cell.a, &cell.b, &cell.c}) {
    if (maxAbs(*v) > maxCoordinate)
      throw std::runtime_error("The periodic cell has a lattice vector component of " + number(maxAbs(*v)) +
                               " Å; cell vectors beyond 1e12 Å are too large to handle.");
  }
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
      throw std::runtime_error(std::string("The periodic cell is nearly flat: its faces along axis ") +
                               axisName(k) + " are only " + number(spacing[k]) + " Å apart.");
}

struct SortedPairs {
  std::vector<AtomPair> pairs;

  explicit SortedPairs(const std::vector<AtomPair>& stored) {
    pairs.reserve(stored.size());
    for (const AtomPair& p : stored) pairs.push_back(normalizedPair(p.first, p.second));
    std::sort(pairs.begin(), pairs.end());
  }
  bool contains(std::int32_t i, std::int32_t j) const {
    const AtomPair key = normalizedPair(i, j);
    auto it = std::lower_bound(pairs.begin(), pairs.end(), key);
    return it != pairs.end() && *it == key;
  }
};

struct Image {
  Vec3 translation;
  bool self;      ///< the zero image: an atom never bonds to itself here
  bool positive;  ///< lexicographically positive: the one direction of a self-image bond
};

struct Axis {
  double minimum = 0.0;
  double count = 1.0;  ///< number of bins; a double while the grid is being sized
};

/// The linked-cell grid over the atoms' bounding box, sized as the search is defined.
struct BinGrid {
  std::array<Axis, 3> axes;
  double edge = 0.0;  ///< Å
  bool rescaled = false;

  double coordinate(int k, double x) const {
    const double b = std::floor((x - axes[k].minimum) / edge);
    return std::clamp(b, 0.0, axes[k].count - 1.0);
  }
};

double component(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

BinGrid makeGrid(const Vec3& low, const Vec3& high, double searchRadius, std::size_t atomCount) {
  BinGrid grid;
  grid.edge = std::max(0.001, searchRadius);
  const double cap = 8.0 * double(atomCount) + 64.0;
  auto size = [&] {
    double total = 1.0;
    for (int k = 0; k < 3; ++k) {
      grid.axes[k].minimum = component(low, k);
      const double extent = component(high, k) - component(low, k);
      grid.axes[k].count = std::max(1.0, std::floor(extent / grid.edge) + 1.0);
      total *= grid.axes[k].count;
    }
    return total;
  };
  double total = size();
  if (total > cap) {
    const double s = std::cbrt(total / cap);
    if (s > 1.0) {
      grid.edge *= s;
      grid.rescaled = true;
      total = size();
    }
  }
  // One cube-root step cannot shrink a grid that is long along one axis only (a stray atom far
  // away); keep growing the bins so that memory stays linear in the atom count.
  while (total > 4.0 * cap + 1048576.0) {
    grid.edge *= std::max(2.0, std::cbrt(total / cap));
    total = size();
  }
  return grid;
}

class PairSearch {
 public:
  PairSearch(const Structure& structure, const std::vector<float>& radii, double radiusFactor,
             double searchRadius, std::vector<Image> images, const SortedPairs& forbidden,
             const SortedPairs& forced, LargeBuffer<CompactBond>& out)
      : structure_(structure),
        radii_(radii),
        radiusFactor_(radiusFactor),
        searchRadius_(searchRadius),
        images_(std::move(images)),
        forbidden_(forbidden),
        forced_(forced),
        out_(out) {}

  void run() {
    const std::size_t n = structure_.atoms.size();
    Vec3 low = structure_.atoms[0].position;
    Vec3 high = low;
    double scale = 0.0;
    for (const Atom& atom : structure_.atoms) {
      const Vec3& p = atom.position;
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      scale = std::max(scale, maxAbs(p));
    }
    double shiftScale = 0.0;
    for (const Image& image : images_) shiftScale = std::max(shiftScale, maxAbs(image.translation));
    // Rounding slack: queries beyond the box by more than the search radius plus this find nothing.
    const double slack = 1e-9 * searchRadius_ + 1e-12 * (scale + shiftScale);
    margin_ = searchRadius_ + slack;
    low_ = low;
    high_ = high;
    grid_ = makeGrid(low, high, searchRadius_, n);
    budget_ = checksPerAtom * double(n) + checksAllowance;
    pairLimit_ = pairsPerAtom * n + pairsAllowance;
    if (!grid_.rescaled) {
      searchDense();
    } else {
      fineEdge_ = searchRadius_ + 2.0 * slack;
      searchSparse();
    }
  }

 private:
  bool outside(const Vec3& p) const {
    return p.x < low_.x - margin_ || p.x > high_.x + margin_ || p.y < low_.y - margin_ ||
           p.y > high_.y + margin_ || p.z < low_.z - margin_ || p.z > high_.z + margin_;
  }

  void spend() {
    if (++checks_ > budget_)
      throw std::runtime_error("The atoms of the frame are packed too densely for a bond search (over " +
                               number(budget_) +
                               " close atom pairs to check); atoms may sit at identical positions.");
  }

  // The candidate tests of the search, in its order; true when (i, j) under the image is a bond.
  bool bonded(std::int32_t i, const Vec3& pi, float ri, const Image& image, std::int32_t j, const Vec3& pj,
              float rj) {
    spend();
    if (j == i && (image.self || !image.positive)) return false;
    if (!forbidden_.pairs.empty() && forbidden_.contains(i, j)) return false;
    if (!forced_.pairs.empty() && forced_.contains(i, j)) return false;
    const Vec3 d = pj + image.translation - pi;
    const double d2 = norm2(d);
    const double cutoff = double(ri + rj) * radiusFactor_;
    return cutoff * cutoff > d2 && d2 > 0.16;
  }

  void append(std::int32_t i, std::int32_t j, std::size_t image) {
    if (out_.size() >= pairLimit_)
      throw std::runtime_error("The atoms of the frame are packed too densely for a bond search (over " +
                               std::to_string(pairLimit_) + " bonds among " +
                               std::to_string(structure_.atoms.size()) + " atoms).");
    out_.push_back({i, j, std::int32_t(image)});
  }

  // Bins of the search grid itself, with their atoms in one array.
  void searchDense() {
    const std::size_t n = structure_.atoms.size();
    const auto nx = std::int64_t(grid_.axes[0].count);
    const auto ny = std::int64_t(grid_.axes[1].count);
    const auto nz = std::int64_t(grid_.axes[2].count);
    auto binOf = [&](const Vec3& p) {
      return std::size_t(
          std::int64_t(grid_.coordinate(0, p.x)) +
          nx * (std::int64_t(grid_.coordinate(1, p.y)) + ny * std::int64_t(grid_.coordinate(2, p.z))));
    };
    // Atom indices grouped by bin, descending within a bin as the search visits them. start[b]
    // first counts up to the end of bin b, then moves back to its beginning as the bin fills.
    LargeBuffer<std::int32_t> start(std::size_t(nx * ny * nz) + 1, 0);
    for (const Atom& atom : structure_.atoms) ++start[binOf(atom.position)];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    LargeBuffer<std::int32_t> members(n);
    for (std::size_t a = 0; a < n; ++a) {
      const std::size_t b = binOf(structure_.atoms[a].position);
      members[std::size_t(--start[b])] = std::int32_t(a);
    }

    for (std::size_t a = 0; a < n; ++a) {
      const auto i = std::int32_t(a);
      const Vec3& pi = structure_.atoms[a].position;
      const float ri = radii_[a];
      for (std::size_t t = 0; t < images_.size(); ++t) {
        const Image& image = images_[t];
        const Vec3 q = pi - image.translation;
        if (outside(q)) continue;
        const auto qx = std::int64_t(grid_.coordinate(0, q.x));
        const auto qy = std::int64_t(grid_.coordinate(1, q.y));
        const auto qz = std::int64_t(grid_.coordinate(2, q.z));
        const std::int64_t xLow = std::max<std::int64_t>(0, qx - 1);
        const std::int64_t xHigh = std::min(nx - 1, qx + 1);
        for (std::int64_t z = std::max<std::int64_t>(0, qz - 1); z <= std::min(nz - 1, qz + 1); ++z)
          for (std::int64_t y = std::max<std::int64_t>(0, qy - 1); y <= std::min(ny - 1, qy + 1); ++y) {
            // The bins xLow..xHigh of a row are adjacent, so their atoms form one run, bin after
            // bin and descending within each bin: skipping j < i keeps the order of the search.
            const auto row = std::size_t(nx * (y + ny * z));
            const auto end = std::size_t(start[row + std::size_t(xHigh) + 1]);
            for (auto k = std::size_t(start[row + std::size_t(xLow)]); k < end; ++k) {
              const std::int32_t j = members[k];
              if (j < i) continue;
              if (bonded(i, pi, ri, image, j, structure_.atoms[std::size_t(j)].position,
                         radii_[std::size_t(j)]))
                append(i, j, t);
            }
          }
      }
    }
  }

  struct FineKey {
    std::int64_t x, y, z;
    friend bool operator==(const FineKey&, const FineKey&) = default;
  };
  struct FineHash {
    std::size_t operator()(const FineKey& k) const {
      std::uint64_t h = std::uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= std::uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= std::uint64_t(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return std::size_t(h ^ (h >> 29));
    }
  };

  FineKey fineCell(const Vec3& p) const {
    return {std::int64_t(std::floor((p.x - low_.x) / fineEdge_)),
            std::int64_t(std::floor((p.y - low_.y) / fineEdge_)),
            std::int64_t(std::floor((p.z - low_.z) / fineEdge_))};
  }

  // The search grid was enlarged for a sparse frame, so its bins may hold many far-apart atoms:
  // find candidates in a hashed grid of fine cells instead and put each query's bonds in the
  // order the search grid would have visited them.
  void searchSparse() {
    const std::size_t n = structure_.atoms.size();
    std::vector<std::pair<FineKey, std::int32_t>> keyed(n);
    for (std::size_t a = 0; a < n; ++a) keyed[a] = {fineCell(structure_.atoms[a].position), std::int32_t(a)};
    std::sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) {
      if (l.first.x != r.first.x) return l.first.x < r.first.x;
      if (l.first.y != r.first.y) return l.first.y < r.first.y;
      if (l.first.z != r.first.z) return l.first.z < r.first.z;
      return l.second > r.second;
    });
    std::unordered_map<FineKey, std::pair<std::size_t, std::size_t>, FineHash> cellRange;
    cellRange.reserve(n);
    for (std::size_t k = 0; k < n;) {
      std::size_t e = k + 1;
      while (e < n && keyed[e].first == keyed[k].first) ++e;
      cellRange.emplace(keyed[k].first, std::make_pair(k, e));
      k = e;
    }
    std::vector<std::array<std::int64_t, 3>> binOf(n);
    for (std::size_t a = 0; a < n; ++a) {
      const Vec3& p = structure_.atoms[a].position;
      binOf[a] = {std::int64_t(grid_.coordinate(0, p.x)), std::int64_t(grid_.coordinate(1, p.y)),
                  std::int64_t(grid_.coordinate(2, p.z))};
    }

    struct Hit {
      std::array<std::int64_t, 3> bin;
      std::int32_t j;
    };
    std::vector<Hit> hits;
    for (std::size_t a = 0; a < n; ++a) {
      const auto i = std::int32_t(a);
      const Vec3& pi = structure_.atoms[a].position;
      const float ri = radii_[a];
      for (std::size_t t = 0; t < images_.size(); ++t) {
        const Image& image = images_[t];
        const Vec3 q = pi - image.translation;
        if (outside(q)) continue;
        const std::array<std::int64_t, 3> qb{std::int64_t(grid_.coordinate(0, q.x)),
                                             std::int64_t(grid_.coordinate(1, q.y)),
                                             std::int64_t(grid_.coordinate(2, q.z))};
        const FineKey fq = fineCell(q);
        hits.clear();
        for (std::int64_t dz = -1; dz <= 1; ++dz)
          for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
              auto it = cellRange.find({fq.x + dx, fq.y + dy, fq.z + dz});
              if (it == cellRange.end()) continue;
              for (std::size_t k = it->second.first; k < it->second.second; ++k) {
                const std::int32_t j = keyed[k].second;
                if (j < i) break;
                const auto& bj = binOf[std::size_t(j)];
                if (std::abs(bj[0] - qb[0]) > 1 || std::abs(bj[1] - qb[1]) > 1 || std::abs(bj[2] - qb[2]) > 1)
                  continue;  // the search grid would not have visited it
                if (bonded(i, pi, ri, image, j, structure_.atoms[std::size_t(j)].position,
                           radii_[std::size_t(j)]))
                  hits.push_back({bj, j});
              }
            }
        std::sort(hits.begin(), hits.end(), [](const Hit& l, const Hit& r) {
          if (l.bin[2] != r.bin[2]) return l.bin[2] < r.bin[2];
          if (l.bin[1] != r.bin[1]) return l.bin[1] < r.bin[1];
          if (l.bin[0] != r.bin[0]) return l.bin[0] < r.bin[0];
          return l.j > r.j;
        });
        for (const Hit& hit : hits) append(i, hit.j, t);
      }
    }
  }

  const Structure& structure_;
  const std::vector<float>& radii_;
  double radiusFactor_;
  double searchRadius_;
  std::vector<Image> images_;
  const SortedPairs& forbidden_;
  const SortedPairs& forced_;
  LargeBuffer<CompactBond>& out_;
  Vec3 low_, high_;
  double margin_ = 0.0;
  double fineEdge_ = 0.0;
  BinGrid grid_;
  double checks_ = 0.0;
  double budget_ = 0.0;
  std::size_t pairLimit_ = 0;
};

std::vector<Image> imageList(const Structure& structure, bool periodic, double searchRadius) {
  if (!periodic) return {Image{{}, true, false}};
  const Cell& cell = structure.cell;
  const std::array<double, 3> spacing = faceSpacings(cell);
  std::array<std::int32_t, 3> count{0, 0, 0};
  double total = 1.0;
  for (int k = 0; k < 3; ++k) {
    if (!cell.pbc[k] || std::isinf(spacing[k])) continue;
    const double images = std::ceil(searchRadius / spacing[k]);
    if (images > maxImagesPerAxis)
      throw std::runtime_error(
          std::string("The periodic cell is too thin for a bond search: its faces along axis ") +
          axisName(k) + " are " + number(spacing[k]) + " Å apart, so a bond could reach " + number(images) +
          " cells away.");
    count[k] = std::int32_t(images);
    total *= 2.0 * images + 1.0;
  }
  // Bonds name their image by a 32-bit index.
  if (total * double(structure.atoms.size()) > maxImageQueries || total > double(INT32_MAX))
    throw std::runtime_error("The periodic cell is too small for a bond search: each of the frame's " +
                             std::to_string(structure.atoms.size()) +
                             " atoms would have to be checked against " + number(total) +
                             " periodic images.");
  std::vector<Image> images;
  images.reserve(std::size_t(total));
  for (std::int32_t na = -count[0]; na <= count[0]; ++na)
    for (std::int32_t nb = -count[1]; nb <= count[1]; ++nb)
      for (std::int32_t nc = -count[2]; nc <= count[2]; ++nc) {
        const Vec3 t = cell.a * double(na) + cell.b * double(nb) + cell.c * double(nc);
        const bool self = norm2(t) < 1e-12;
        const bool positive = na > 0 || (na == 0 && (nb > 0 || (nb == 0 && nc > 0)));
        images.push_back({t, self, positive});
      }
  return images;
}

}  // namespace

CompactBonds findCompactBonds(const Structure& structure, bool searchByDistance, double radiusFactor) {
  if (!std::isfinite(radiusFactor) || radiusFactor < 0.0)
    throw std::runtime_error("The bond radius factor " + number(radiusFactor) +
                             " is not a finite, non-negative number.");
  const std::size_t n = structure.atoms.size();
  if (n > std::size_t(INT32_MAX))
    throw std::runtime_error("The frame has more atoms than a bond search can index.");
  const Cell& cell = structure.cell;
  const bool anyPbc = cell.pbc[0] || cell.pbc[1] || cell.pbc[2];
  const bool periodic = cell.hasVolume() && anyPbc;
  if (n > 0) checkAtoms(structure);
  // A cell that is not a number has no volume, yet it is no more "no cell" than a NaN position is
  // "no atom".
  if (n > 0 && anyPbc) checkCellFinite(cell);
  if (n > 0 && periodic) {
    checkCell(cell);
    checkFaceSpacings(cell);
  }

  CompactBonds result;
  if (n > 0 && searchByDistance) {
    std::vector<float> radii(n);
    float largest = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
      radii[k] = elementOf(structure.atoms[k].atomicNumber).covalentRadius;
      largest = std::max(largest, radii[k]);
    }
    const double searchRadius = (radiusFactor + radiusFactor) * double(largest);
    // Every cut-off is at most the search radius, and bonds must be longer than 0.4 Å.
    if (searchRadius * searchRadius > 0.16) {
      result.bonds.reserve(2 * n);  // sheets and molecules have about 1.5 bonds per atom
      const SortedPairs forbidden(structure.forbiddenBonds);
      const SortedPairs forced(structure.forcedBonds);
      std::vector<Image> images = imageList(structure, periodic, searchRadius);
      for (const Image& image : images) result.translations.push_back(image.translation);
      PairSearch search(structure, radii, radiusFactor, searchRadius, std::move(images), forbidden, forced,
                        result.bonds);
      search.run();
    }
  }

  const auto count = std::int32_t(n);
  for (const AtomPair& bond : structure.forcedBonds) {
    const std::int32_t a = bond.first;
    const std::int32_t b = bond.second;
    if (a < 0 || b < 0 || a >= count || b >= count || a == b) continue;
    Vec3 translation;
    if (periodic) {
      const Vec3 f = cell.cartesianToFractional(structure.atoms[std::size_t(b)].position -
                                                structure.atoms[std::size_t(a)].position);
      const Vec3 nearest{cell.pbc[0] ? std::round(f.x) : 0.0, cell.pbc[1] ? std::round(f.y) : 0.0,
                         cell.pbc[2] ? std::round(f.z) : 0.0};
      if (nearest.x != 0.0 || nearest.y != 0.0 || nearest.z != 0.0)
        translation = -cell.fractionalToCartesian(nearest);
    }
    if (result.translations.size() >= std::size_t(INT32_MAX))
      throw std::runtime_error("The frame has more forced bonds than a bond search can index.");
    result.translations.push_back(translation);
    result.bonds.push_back({a, b, std::int32_t(result.translations.size() - 1)});
  }
  return result;
}

std::vector<NeighbourPair> findNeighbourPairs(const Structure& structure, bool searchByDistance,
                                              double radiusFactor) {
  const CompactBonds compact = findCompactBonds(structure, searchByDistance, radiusFactor);
  std::vector<NeighbourPair> pairs;
  pairs.reserve(compact.bonds.size());
  for (const CompactBond& b : compact.bonds)
    pairs.push_back({b.i, b.j, compact.translations[std::size_t(b.image)], structure.bondOrder(b.i, b.j)});
  return pairs;
}

}  // namespace tarvelo::core
