#include "tarvelo/analysis/neighbour_search.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/frame_checks.hpp"
#include "tarvelo/analysis/detail/numbers.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/detail/stream_prefetch.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace tarvelo::core {
using detail::atomsPerChunk;
using detail::BondNetwork;
using detail::bondNetworkOfPairs;
using detail::buildBondNetwork;
using detail::checkCellFinite;
using detail::chunkCount;
using detail::ElementClass;
using detail::elementClass;
using detail::failNotFinitePosition;
using detail::forEachChunk;
using detail::formatNumber;
using detail::isFinite;
using detail::LargeBuffer;
using detail::minimumBondLengthSquared;
using detail::prefetchAhead;

namespace {

// Beyond this a double no longer resolves bond lengths to better than about 1e-4 Å.
constexpr double maxCoordinate = 1e12;  // Å
// A periodic axis whose faces are closer than this has no meaningful images.
constexpr double minFaceSpacing = 1e-3;  // Å
constexpr double maxImagesPerAxis = 1000.0;
constexpr double maxImageQueries = 4e9;  // atoms × images
// The image list itself: a cell of 1 Å edges needs a few thousand images.
constexpr double maxImages = 1e6;
// Distance checks allowed per atom (plus a fixed allowance) before the frame counts as packed
// too densely: a real material needs a few dozen.
constexpr double checksPerAtom = 1000.0;
constexpr double checksAllowance = 16777216.0;
// Bonds allowed per atom (plus a fixed allowance): even close-packed metals have under ten.
constexpr std::size_t pairsPerAtom = 16;
constexpr std::size_t pairsAllowance = 65536;
// Atoms between a random read asked for and made: enough to cover a trip to memory.
constexpr std::size_t gatherDistance = 16;

const char* axisName(int k) { return k == 0 ? "a" : k == 1 ? "b" : "c"; }

double maxAbs(const Vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

/// Covalent radii by atomic number, looked up per atom without a call into the element table.
struct CovalentRadii {
  std::array<float, elementCount> byNumber;

  CovalentRadii() {
    for (std::int32_t z = 0; z < elementCount; ++z)
      byNumber[static_cast<std::size_t>(z)] = elementOf(z).covalentRadius;
  }
  float operator()(std::int32_t z) const {
    return byNumber[static_cast<std::size_t>(z >= 1 && z < elementCount ? z : 0)];
  }
};

/// What one pass over a frame's atoms learns: their bounding box, the largest coordinate and the
/// largest covalent radius of their elements.
struct AtomExtent {
  Vec3 low, high;
  double scale = 0.0;
  float largestRadius = 0.0f;

  void add(const Vec3& p, float radius) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    scale = std::max(scale, maxAbs(p));
    largestRadius = std::max(largestRadius, radius);
  }
  void add(const AtomExtent& other) {
    add(other.low, other.largestRadius);
    add(other.high, other.largestRadius);
    scale = std::max(scale, other.scale);
  }
};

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
  LatticeShift shift;
  bool self;      ///< the zero image: an atom never bonds to itself here
  bool positive;  ///< lexicographically positive: the one direction of a self-image bond
};

struct Axis {
  double minimum = 0.0;
  double count = 1.0;  ///< number of bins; a double while the grid is being sized
};

/// std::floor without a call into the maths library (which it is on targets without SSE4.1).
[[gnu::always_inline]] inline double floorOf(double x) {
  if (!(std::abs(x) < 4e18)) return std::floor(x);
  const double t = static_cast<double>(static_cast<std::int64_t>(x));
  return t > x ? t - 1.0 : t;
}

/// The linked-cell grid over the atoms' bounding box, sized as the search is defined.
struct BinGrid {
  std::array<Axis, 3> axes;
  double edge = 0.0;  ///< Å
  bool rescaled = false;

  [[gnu::always_inline]] double coordinate(int k, double x) const {
    const double b = floorOf((x - axes[k].minimum) / edge);
    return std::clamp(b, 0.0, axes[k].count - 1.0);
  }
};

double component(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

BinGrid makeGrid(const Vec3& low, const Vec3& high, double searchRadius, std::size_t atomCount) {
  BinGrid grid;
  grid.edge = std::max(0.001, searchRadius);
  const double cap = 8.0 * static_cast<double>(atomCount) + 64.0;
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

/// What a bond search needs to know about a frame, validated.
struct SearchPlan {
  bool periodic = false;
  bool byDistance = false;  ///< the distance search runs at all
  double searchRadius = 0.0;
  std::vector<Image> images;  ///< only when byDistance
  AtomExtent atoms;           ///< only when the frame has atoms
};

SearchPlan planSearch(const Structure& structure, bool searchByDistance, double radiusFactor, int threads) {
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
    // Every cut-off is at most the search radius, and bonds must be longer than 0.4 Å.
    plan.byDistance = plan.searchRadius * plan.searchRadius > minimumBondLengthSquared;
    if (plan.byDistance) plan.images = imageList(structure, plan.periodic, plan.searchRadius);
  }
  return plan;
}

/// A bond found by distance: internal atoms i and j, and the index of the image of j.
struct FoundBond {
  std::int32_t i;
  std::int32_t j;
  std::int32_t image;
};

std::string tooManyChecks(double budget) {
  return "The atoms of the frame are packed too densely for a bond search (over " + formatNumber(budget) +
         " close atom pairs to check); atoms may sit at identical positions.";
}

/// The linked-cell search over the frame's atoms renumbered bin by bin (bins in an order that keeps
/// neighbouring bins close, atoms descending within a bin as the search visits them). For each atom
/// and image the candidates come in the order of the search (bin z, y, x, then atom descending), so
/// the bonds of an atom are found in findNeighbourPairs' order, whichever atom goes first.
class PairSearch {
 public:
  PairSearch(const Structure& structure, double radiusFactor, const SearchPlan& plan, int threads)
      : structure_(structure),
        threads_(threads),
        radiusFactor_(radiusFactor),
        searchRadius_(plan.searchRadius),
        images_(plan.images),
        forbidden_(structure.forbiddenBonds),
        forced_(structure.forcedBonds) {
    const std::size_t n = structure.atoms.size();
    const Vec3 low = plan.atoms.low, high = plan.atoms.high;
    const double scale = plan.atoms.scale;
    double shiftScale = 0.0;
    for (const Image& image : images_) shiftScale = std::max(shiftScale, maxAbs(image.translation));
    // Rounding slack: queries beyond the box by more than the search radius plus this find nothing.
    const double slack = 1e-9 * searchRadius_ + 1e-12 * (scale + shiftScale);
    margin_ = searchRadius_ + slack;
    fineEdge_ = searchRadius_ + 2.0 * slack;
    low_ = low;
    high_ = high;
    grid_ = makeGrid(low, high, searchRadius_, n);
    budget_ = checksPerAtom * static_cast<double>(n) + checksAllowance;
    pairLimit_ = pairsPerAtom * n + pairsAllowance;
    renumber();
    if (grid_.rescaled) prepareFineCells();
    refuseOverfullCells();
  }

  std::size_t pairLimit() const { return pairLimit_; }
  /// Per internal atom its bin as the search visits bins: x + nx·(y + ny·z). The search in chunks
  /// notes them as it goes, while each atom's position is at hand.
  LargeBuffer<std::int64_t> takeVisitBins() {
    if (visitBin_.size() != position_.size()) {
      visitBin_.resize(position_.size());
      forEachChunk(visitBin_.size(), atomsPerChunk, threads_,
                   [&](std::size_t, std::size_t begin, std::size_t end) {
                     for (std::size_t k = begin; k < end; ++k) visitBin_[k] = visitBinOf(position_[k]);
                   });
    }
    return std::move(visitBin_);
  }
  LargeBuffer<std::int32_t>& original() { return original_; }
  LargeBuffer<std::int32_t>& internal() { return internal_; }
  LargeBuffer<ElementClass>& element() { return element_; }

  /// Every bond in findNeighbourPairs' order, atom after atom of the input; throws as soon as the
  /// frame turns out to be packed too densely.
  template <class Emit>
  void inInputOrder(Emit&& emit) {
    double checks = 0.0;
    std::size_t pairs = 0;
    auto spend = [&] {
      if (++checks > budget_) detail::fail(tooManyChecks(budget_));
    };
    auto found = [&](std::int32_t i, std::int32_t j, std::int32_t image) {
      if (pairs >= pairLimit_) detail::fail(tooManyBonds());
      ++pairs;
      emit(i, j, image);
    };
    std::vector<Hit> hits;
    for (std::size_t input = 0; input < internal_.size(); ++input)
      searchAtom<true>(internal_[input], spend, found, hits);
  }

  /// The bonds of each chunk of internal atoms, on up to `threads` threads: each bond is found from
  /// the atom of smaller internal index, so the work does not depend on the input order (in a
  /// sparse frame, whose fine cells are searched by input order, from the one earlier in input
  /// order, so that the far end may lie in an earlier chunk). When the
  /// frame comes anywhere near being packed too densely, the search is redone in input order,
  /// which counts exactly as findNeighbourPairs does and throws the error it meets first.
  std::vector<std::vector<FoundBond>> inChunks(int threads) {
    const std::size_t n = internal_.size();
    std::vector<std::vector<FoundBond>> chunks(chunkCount(n, atomsPerChunk));
    std::atomic<double> checksSpent{0.0};
    std::atomic<std::size_t> pairsFound{0};
    std::atomic<bool> over{false};
    visitBin_.resize(n);
    forEachChunk(n, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
      std::vector<FoundBond>& out = chunks[chunk];
      out.reserve(2 * (end - begin));
      std::vector<Hit> hits;
      double checks = 0.0;
      auto spend = [&] { ++checks; };
      auto found = [&](std::int32_t i, std::int32_t j, std::int32_t image) { out.push_back({i, j, image}); };
      std::size_t reported = 0;
      for (std::size_t a = begin; a < end && !over.load(std::memory_order_relaxed); ++a) {
        visitBin_[a] = visitBinOf(position_[a]);
        searchAtom<false>(static_cast<std::int32_t>(a), spend, found, hits);
        if ((a & 255) == 255 || a + 1 == end) {
          const double total = checksSpent.fetch_add(checks) + checks;
          const std::size_t pairs = pairsFound.fetch_add(out.size() - reported) + (out.size() - reported);
          checks = 0.0;
          reported = out.size();
          // The candidates checked from the other end of a bond may differ a little in number.
          if (total > 0.5 * budget_ || pairs > pairLimit_) over = true;
        }
      }
    });
    if (over) {
      visitBin_ = {};
      chunks.assign(1, {});
      inInputOrder([&](std::int32_t i, std::int32_t j, std::int32_t image) {
        chunks[0].push_back({i, j, image});
      });
    }
    return chunks;
  }

 private:
  struct Hit {
    std::array<std::int64_t, 3> bin;
    std::int32_t j;
  };

  std::string tooManyBonds() const {
    return "The atoms of the frame are packed too densely for a bond search (over " +
           std::to_string(pairLimit_) + " bonds among " + std::to_string(structure_.atoms.size()) +
           " atoms).";
  }

  // Called once or more per atom and image; kept inline, which the compiler stopped doing on its own.
  [[gnu::always_inline]] std::array<std::int64_t, 3> binOf(const Vec3& p) const {
    return {static_cast<std::int64_t>(grid_.coordinate(0, p.x)),
            static_cast<std::int64_t>(grid_.coordinate(1, p.y)),
            static_cast<std::int64_t>(grid_.coordinate(2, p.z))};
  }

  std::int64_t visitBinOf(const Vec3& p) const {
    const auto b = binOf(p);
    return b[0] + count_[0] * (b[1] + count_[1] * b[2]);
  }

  /// Position of a bin in the internal order: the axis with the fewest bins runs fastest, so that a
  /// sheet's layers of bins along its normal stay side by side.
  std::size_t binRank(std::int64_t x, std::int64_t y, std::int64_t z) const {
    return static_cast<std::size_t>(x * stride_[0] + y * stride_[1] + z * stride_[2]);
  }

  void renumber() {
    for (int k = 0; k < 3; ++k) count_[k] = static_cast<std::int64_t>(grid_.axes[k].count);
    std::array<int, 3> order{0, 1, 2};  // axes from fastest to slowest
    std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return count_[l] < count_[r]; });
    axisOrder_ = order;
    stride_[static_cast<std::size_t>(order[0])] = 1;
    stride_[static_cast<std::size_t>(order[1])] = count_[order[0]];
    stride_[static_cast<std::size_t>(order[2])] = count_[order[0]] * count_[order[1]];
    const auto bins = static_cast<std::size_t>(count_[0] * count_[1] * count_[2]) + 1;
    // Ranks take half the memory traffic in 32 bits, which hold them for all but vast grids.
    if (bins <= std::numeric_limits<std::uint32_t>::max())
      sortIntoBins<std::uint32_t>(bins);
    else
      sortIntoBins<std::size_t>(bins);
    gatherAtoms();
  }

  /// Atoms grouped by bin, descending within a bin, into original_ and start_: a counting sort.
  /// Each part of the bins is counted and filled by one thread, which reads all the atoms' bins in
  /// input order.
  template <class Rank>
  void sortIntoBins(std::size_t bins) {
    const std::size_t n = structure_.atoms.size();
    start_.resize(bins);
    LargeBuffer<Rank> rank(n);
    forEachChunk(n, atomsPerChunk, threads_, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t a = begin; a < end; ++a) {
        prefetchAhead(structure_.atoms.data(), a);
        const auto b = binOf(structure_.atoms[a].position);
        rank[a] = static_cast<Rank>(binRank(b[0], b[1], b[2]));
      }
    });
    const std::size_t parts = n >= 2 * atomsPerChunk ? static_cast<std::size_t>(threads_) : 1;
    auto partBegin = [&](std::size_t part) { return bins / parts * part + std::min(part, bins % parts); };
    std::vector<std::int32_t> atomsBefore(parts);
    // start_[b] first counts up to the end of bin b, then moves back to its beginning as the bin fills.
    forEachChunk(parts, 1, threads_, [&](std::size_t part, std::size_t, std::size_t) {
      const std::size_t first = partBegin(part), last = partBegin(part + 1);
      std::fill(start_.begin() + static_cast<std::ptrdiff_t>(first),
                start_.begin() + static_cast<std::ptrdiff_t>(last), 0);
      // Without branches: a shuffled frame's bins fall in either part at random.
      std::int32_t elsewhere = 0;
      for (std::size_t a = 0; a < n; ++a) {
        const bool mine = rank[a] - first < last - first;
        ++*(mine ? &start_[rank[a]] : &elsewhere);
      }
      std::int32_t sum = 0;
      for (std::size_t b = first; b < last; ++b) start_[b] = sum += start_[b];
      atomsBefore[part] = sum;
    });
    std::int32_t offset = 0;
    for (std::int32_t& count : atomsBefore) offset += std::exchange(count, offset);
    original_.resize(n);
    forEachChunk(parts, 1, threads_, [&](std::size_t part, std::size_t, std::size_t) {
      const std::size_t first = partBegin(part), last = partBegin(part + 1);
      for (std::size_t b = first; b < last; ++b) start_[b] += atomsBefore[part];
      std::int32_t elsewhere = 0, ignored = 0;
      for (std::size_t a = 0; a < n; ++a) {
        const bool mine = rank[a] - first < last - first;
        const std::int32_t slot = --*(mine ? &start_[rank[a]] : &elsewhere);
        *(mine ? &original_[static_cast<std::size_t>(slot)] : &ignored) = static_cast<std::int32_t>(a);
      }
    });
  }

  /// Every atom is checked against itself and every later atom of its own bin (in a sparse frame,
  /// of its own fine cell and bin) under the zero image, whatever else the search does: m such
  /// atoms cost at least m (m + 1) / 2 checks. When these alone exceed the budget, the frame is
  /// refused before the first check rather than after a billion of them (atoms piled at one point).
  void refuseOverfullCells() const {
    double checks = 0.0;
    const auto add = [&](std::size_t atoms) {
      const auto m = static_cast<double>(atoms);
      checks += m * (m + 1.0) / 2.0;
    };
    if (grid_.rescaled) {
      std::vector<std::array<std::int64_t, 3>> bins;
      for (const auto& cell : cellRange_) {
        bins.clear();
        for (std::size_t k = cell.second.first; k < cell.second.second; ++k)
          bins.push_back(binOfAtom_[static_cast<std::size_t>(keyed_[k].second)]);
        std::sort(bins.begin(), bins.end());
        for (std::size_t k = 0; k < bins.size();) {
          std::size_t e = k + 1;
          while (e < bins.size() && bins[e] == bins[k]) ++e;
          add(e - k);
          k = e;
        }
      }
    } else {
      for (std::size_t b = 0; b + 1 < start_.size(); ++b)
        add(static_cast<std::size_t>(start_[b + 1] - start_[b]));
    }
    if (checks > budget_) detail::fail(tooManyChecks(budget_));
  }

  /// What the search reads of each atom, in the internal order.
  void gatherAtoms() {
    const std::size_t n = structure_.atoms.size();
    internal_.resize(n);
    position_.resize(n);
    radius_.resize(n);
    element_.resize(n);
    const CovalentRadii radii;
    forEachChunk(n, atomsPerChunk, threads_, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        // A shuffled frame is read here at random: ask for the atoms some way ahead.
        if (k + gatherDistance < end) {
          const auto ahead = static_cast<std::size_t>(original_[k + gatherDistance]);
          // An atom may straddle two cache lines: ask for both.
          __builtin_prefetch(&structure_.atoms[ahead].atomicNumber);
          __builtin_prefetch(&structure_.atoms[ahead].position.z);
          __builtin_prefetch(&internal_[ahead], 1);
        }
        const auto a = static_cast<std::size_t>(original_[k]);
        const Atom& atom = structure_.atoms[a];
        internal_[a] = static_cast<std::int32_t>(k);
        position_[k] = atom.position;
        radius_[k] = radii(atom.atomicNumber);
        element_[k] = elementClass(atom.atomicNumber);
      }
    });
  }

  bool outside(const Vec3& p) const {
    return p.x < low_.x - margin_ || p.x > high_.x + margin_ || p.y < low_.y - margin_ ||
           p.y > high_.y + margin_ || p.z < low_.z - margin_ || p.z > high_.z + margin_;
  }

  // The candidate tests of the search, in its order; true when (i, j) under image t is a bond. The
  // distance is worked out from the atom first in input order, as findNeighbourPairs does, so that
  // it is the same to the last bit whichever atom the search came from.
  template <class Spend>
  bool bonded(std::int32_t i, const Vec3& pi, float ri, std::size_t t, std::int32_t j, Spend& spend) {
    spend();
    const Image& image = images_[t];
    if (j == i && (image.self || !image.positive)) return false;
    const std::int32_t inputI = original_[static_cast<std::size_t>(i)],
                       inputJ = original_[static_cast<std::size_t>(j)];
    if (!forbidden_.pairs.empty() && forbidden_.contains(inputI, inputJ)) return false;
    if (!forced_.pairs.empty() && forced_.contains(inputI, inputJ)) return false;
    const Vec3& pj = position_[static_cast<std::size_t>(j)];
    // Without a translation the two ways give the same square to the last bit. The way is chosen
    // by selecting operands: a branch on it would be mispredicted half the time in a shuffled frame.
    const bool forward = image.self || inputI <= inputJ;
    const Vec3 from = forward ? pi : pj, to = forward ? pj : pi;
    const Vec3 d = to + images_[forward ? t : images_.size() - 1 - t].translation - from;
    const double d2 = norm2(d);
    const double cutoff = static_cast<double>(ri + radius_[static_cast<std::size_t>(j)]) * radiusFactor_;
    return cutoff * cutoff > d2 && d2 > minimumBondLengthSquared;
  }

  /// byInput: the candidates of findNeighbourPairs (later atoms in input order), else those later in
  /// internal order; a sparse frame's fine cells always give those of findNeighbourPairs.
  template <bool byInput, class Spend, class Found>
  void searchAtom(std::int32_t i, Spend& spend, Found& found, std::vector<Hit>& hits) {
    if (grid_.rescaled) {
      searchSparse(i, spend, found, hits);
    } else {
      if constexpr (byInput)
        searchDense(i, spend, found);
      else
        searchDenseRuns(i, spend, found);
    }
  }

  // Bins of the search grid itself, in the search's order.
  template <class Spend, class Found>
  void searchDense(std::int32_t i, Spend& spend, Found& found) {
    const std::int32_t self = original_[static_cast<std::size_t>(i)];
    const Vec3 pi = position_[static_cast<std::size_t>(i)];
    const float ri = radius_[static_cast<std::size_t>(i)];
    const std::int64_t nx = count_[0], ny = count_[1], nz = count_[2];
    for (std::size_t t = 0; t < images_.size(); ++t) {
      const Vec3 q = pi - images_[t].translation;
      if (outside(q)) continue;
      const auto qb = binOf(q);
      for (std::int64_t z = std::max<std::int64_t>(0, qb[2] - 1); z <= std::min(nz - 1, qb[2] + 1); ++z)
        for (std::int64_t y = std::max<std::int64_t>(0, qb[1] - 1); y <= std::min(ny - 1, qb[1] + 1); ++y)
          for (std::int64_t x = std::max<std::int64_t>(0, qb[0] - 1); x <= std::min(nx - 1, qb[0] + 1); ++x) {
            const std::size_t b = binRank(x, y, z);
            const auto end = static_cast<std::size_t>(start_[b + 1]);
            for (auto k = static_cast<std::size_t>(start_[b]); k < end; ++k) {
              // Within a bin, atoms descend in input order: the rest all come before this one.
              if (original_[k] < self) break;
              if (bonded(i, pi, ri, t, static_cast<std::int32_t>(k), spend))
                found(i, static_cast<std::int32_t>(k), static_cast<std::int32_t>(t));
            }
          }
    }
  }

  // The same candidates in any order: the bins along the fastest axis of the internal order are
  // side by side, so each row of three is one run of atoms.
  template <class Spend, class Found>
  void searchDenseRuns(std::int32_t i, Spend& spend, Found& found) {
    const Vec3 pi = position_[static_cast<std::size_t>(i)];
    const float ri = radius_[static_cast<std::size_t>(i)];
    const int f = axisOrder_[0], m = axisOrder_[1], w = axisOrder_[2];
    for (std::size_t t = 0; t < images_.size(); ++t) {
      const Vec3 q = pi - images_[t].translation;
      if (outside(q)) continue;
      const auto qb = binOf(q);
      std::array<std::int64_t, 3> low{}, high{};
      for (int k = 0; k < 3; ++k) {
        low[k] = std::max<std::int64_t>(0, qb[k] - 1);
        high[k] = std::min(count_[k] - 1, qb[k] + 1);
      }
      for (std::int64_t vw = low[w]; vw <= high[w]; ++vw)
        for (std::int64_t vm = low[m]; vm <= high[m]; ++vm) {
          const std::int64_t base = vw * stride_[w] + vm * stride_[m];
          const auto begin = static_cast<std::size_t>(start_[static_cast<std::size_t>(base + low[f])]);
          const auto end = static_cast<std::size_t>(start_[static_cast<std::size_t>(base + high[f] + 1)]);
          for (auto k = std::max(begin, static_cast<std::size_t>(i)); k < end; ++k)
            if (bonded(i, pi, ri, t, static_cast<std::int32_t>(k), spend))
              found(i, static_cast<std::int32_t>(k), static_cast<std::int32_t>(t));
        }
    }
  }

  struct FineKey {
    std::int64_t x, y, z;
    friend bool operator==(const FineKey&, const FineKey&) = default;
  };
  struct FineHash {
    std::size_t operator()(const FineKey& k) const {
      std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };

  FineKey fineCell(const Vec3& p) const {
    return {static_cast<std::int64_t>(std::floor((p.x - low_.x) / fineEdge_)),
            static_cast<std::int64_t>(std::floor((p.y - low_.y) / fineEdge_)),
            static_cast<std::int64_t>(std::floor((p.z - low_.z) / fineEdge_))};
  }

  // The search grid was enlarged for a sparse frame, so its bins may hold many far-apart atoms:
  // candidates come from a hashed grid of fine cells instead, and each query's bonds are put in the
  // order the search grid would have visited them.
  void prepareFineCells() {
    const std::size_t n = position_.size();
    keyed_.resize(n);
    for (std::size_t a = 0; a < n; ++a) keyed_[a] = {fineCell(position_[a]), static_cast<std::int32_t>(a)};
    std::sort(keyed_.begin(), keyed_.end(), [&](const auto& l, const auto& r) {
      if (l.first.x != r.first.x) return l.first.x < r.first.x;
      if (l.first.y != r.first.y) return l.first.y < r.first.y;
      if (l.first.z != r.first.z) return l.first.z < r.first.z;
      return original_[static_cast<std::size_t>(l.second)] > original_[static_cast<std::size_t>(r.second)];
    });
    cellRange_.reserve(n);
    for (std::size_t k = 0; k < n;) {
      std::size_t e = k + 1;
      while (e < n && keyed_[e].first == keyed_[k].first) ++e;
      cellRange_.emplace(keyed_[k].first, std::make_pair(k, e));
      k = e;
    }
    binOfAtom_.resize(n);
    for (std::size_t a = 0; a < n; ++a) binOfAtom_[a] = binOf(position_[a]);
  }

  template <class Spend, class Found>
  void searchSparse(std::int32_t i, Spend& spend, Found& found, std::vector<Hit>& hits) {
    const std::int32_t self = original_[static_cast<std::size_t>(i)];
    const Vec3 pi = position_[static_cast<std::size_t>(i)];
    const float ri = radius_[static_cast<std::size_t>(i)];
    for (std::size_t t = 0; t < images_.size(); ++t) {
      const Vec3 q = pi - images_[t].translation;
      if (outside(q)) continue;
      const auto qb = binOf(q);
      const FineKey fq = fineCell(q);
      hits.clear();
      for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
          for (std::int64_t dx = -1; dx <= 1; ++dx) {
            auto it = cellRange_.find({fq.x + dx, fq.y + dy, fq.z + dz});
            if (it == cellRange_.end()) continue;
            for (std::size_t k = it->second.first; k < it->second.second; ++k) {
              const std::int32_t j = keyed_[k].second;
              if (original_[static_cast<std::size_t>(j)] < self) break;
              const auto& bj = binOfAtom_[static_cast<std::size_t>(j)];
              if (std::abs(bj[0] - qb[0]) > 1 || std::abs(bj[1] - qb[1]) > 1 || std::abs(bj[2] - qb[2]) > 1)
                continue;  // the search grid would not have visited it
              if (bonded(i, pi, ri, t, j, spend)) hits.push_back({bj, j});
            }
          }
      std::sort(hits.begin(), hits.end(), [&](const Hit& l, const Hit& r) {
        if (l.bin[2] != r.bin[2]) return l.bin[2] < r.bin[2];
        if (l.bin[1] != r.bin[1]) return l.bin[1] < r.bin[1];
        if (l.bin[0] != r.bin[0]) return l.bin[0] < r.bin[0];
        return original_[static_cast<std::size_t>(l.j)] > original_[static_cast<std::size_t>(r.j)];
      });
      for (const Hit& hit : hits) found(i, hit.j, static_cast<std::int32_t>(t));
    }
  }

  const Structure& structure_;
  int threads_;
  double radiusFactor_;
  double searchRadius_;
  const std::vector<Image>& images_;
  SortedPairs forbidden_;
  SortedPairs forced_;
  Vec3 low_, high_;
  double margin_ = 0.0;
  double fineEdge_ = 0.0;
  BinGrid grid_;
  std::array<std::int64_t, 3> count_{};
  std::array<std::int64_t, 3> stride_{};  ///< of bin x, y, z in the internal order
  std::array<int, 3> axisOrder_{};        ///< axes from fastest to slowest in the internal order
  double budget_ = 0.0;
  std::size_t pairLimit_ = 0;

  LargeBuffer<std::int32_t> original_;
  LargeBuffer<std::int32_t> internal_;
  LargeBuffer<std::int32_t> start_;  ///< per bin in internal order, the first of its atoms
  LargeBuffer<Vec3> position_;
  LargeBuffer<float> radius_;
  LargeBuffer<ElementClass> element_;
  LargeBuffer<std::int64_t> visitBin_;
  std::vector<std::pair<FineKey, std::int32_t>> keyed_;
  std::unordered_map<FineKey, std::pair<std::size_t, std::size_t>, FineHash> cellRange_;
  std::vector<std::array<std::int64_t, 3>> binOfAtom_;
};

/// The translation of a forced bond: the image of b nearest to a in fractional coordinates.
Vec3 forcedTranslation(const Structure& structure, bool periodic, std::int32_t a, std::int32_t b,
                       LatticeShift& shift) {
  shift = {};
  if (!periodic) return {};
  const Cell& cell = structure.cell;
  const Vec3 f = cell.cartesianToFractional(structure.atoms[static_cast<std::size_t>(b)].position -
                                            structure.atoms[static_cast<std::size_t>(a)].position);
  const Vec3 nearest{cell.pbc[0] ? std::round(f.x) : 0.0, cell.pbc[1] ? std::round(f.y) : 0.0,
                     cell.pbc[2] ? std::round(f.z) : 0.0};
  if (nearest.x == 0.0 && nearest.y == 0.0 && nearest.z == 0.0) return {};
  shift = {-static_cast<std::int64_t>(nearest.x), -static_cast<std::int64_t>(nearest.y),
           -static_cast<std::int64_t>(nearest.z)};
  return -cell.fractionalToCartesian(nearest);
}

bool validForcedBond(const AtomPair& bond, std::size_t n) {
  const auto count = static_cast<std::int32_t>(n);
  return bond.first >= 0 && bond.second >= 0 && bond.first < count && bond.second < count &&
         bond.first != bond.second;
}

/// Puts the entries of one list in the order that findNeighbourPairs' pairs give them: first the
/// bonds found from atoms earlier in input order (by that atom, then image), then the bonds found
/// from this atom (by image, then as the search visits candidates: bin, then input index
/// descending; a bond to the atom's own image forward, then backward), then the forced bonds in
/// stored order.
void orderList(BondNetwork& network, std::size_t a, const LargeBuffer<std::int64_t>& visitBin) {
  BondNetwork::Edge* begin = network.edges.data() + network.start[a];
  BondNetwork::Edge* end = network.edges.data() + network.start[a + 1];
  const std::int32_t self = network.original[a];
  const std::int32_t images = network.imageCount;
  struct Key {
    std::int32_t group;
    std::int64_t first, second, third;
    std::int32_t direction;
    bool operator<(const Key& r) const {
      if (group != r.group) return group < r.group;
      if (first != r.first) return first < r.first;
      if (second != r.second) return second < r.second;
      if (third != r.third) return third < r.third;
      return direction < r.direction;
    }
  };
  auto keyOf = [&](const BondNetwork::Edge& e) -> Key {
    if (e.shift >= images) return {2, (e.shift - images) % std::max(1, network.forcedCount), 0, 0, 0};
    const auto other = static_cast<std::size_t>(e.neighbour);
    const std::int32_t input = network.original[other];
    if (input < self) return {0, input, network.opposite(e.shift), 0, 0};
    if (other != a) return {1, e.shift, visitBin[other], -static_cast<std::int64_t>(input), 0};
    // Images after the middle (zero) one are the lexicographically positive ones.
    const bool forward = e.shift > (images - 1) / 2;
    return {1, forward ? e.shift : network.opposite(e.shift), visitBin[a], -static_cast<std::int64_t>(self),
            forward ? 0 : 1};
  };
  // Lists are short: insertion sort with their keys at hand.
  if (end - begin <= 16) {
    struct Keyed {
      Key key;
      BondNetwork::Edge edge;
    };
    std::array<Keyed, 16> list;
    const auto size = static_cast<std::size_t>(end - begin);
    for (std::size_t k = 0; k < size; ++k) {
      const Keyed item{keyOf(begin[k]), begin[k]};
      std::size_t q = k;
      while (q > 0 && item.key < list[q - 1].key) {
        list[q] = list[q - 1];
        --q;
      }
      list[q] = item;
    }
    for (std::size_t k = 0; k < size; ++k) begin[k] = list[k].edge;
  } else {
    std::stable_sort(begin, end, [&](const BondNetwork::Edge& l, const BondNetwork::Edge& r) {
      return keyOf(l) < keyOf(r);
    });
  }
}

void classifyElements(const Structure& structure, BondNetwork& network) {
  network.element.resize(network.size());
  for (std::size_t k = 0; k < network.size(); ++k)
    network.element[k] =
        elementClass(structure.atoms[static_cast<std::size_t>(network.original[k])].atomicNumber);
}

void identityNumbering(BondNetwork& network, std::size_t n) {
  network.original.resize(n);
  network.internal.resize(n);
  for (std::size_t a = 0; a < n; ++a)
    network.original[a] = network.internal[a] = static_cast<std::int32_t>(a);
}

/// Per-atom lists filled in two passes over the bonds: each end of a bond is counted, then placed
/// from the end of its atom's list backwards, so that bonds placed in the reverse of some order
/// leave every list in that order.
class ListFill {
 public:
  ListFill(BondNetwork& network, std::size_t atomCount, int threads) : network_(network), threads_(threads) {
    network.start.resize(atomCount + 1);
    forEachChunk(atomCount + 1, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t a = begin; a < end; ++a) network.start[a] = 0;
    });
  }

  void count(std::int32_t atom) { ++network_.start[static_cast<std::size_t>(atom)]; }
  /// Turns the counts into the ends of the lists and makes room for the edges.
  void allocate() {
    LargeBuffer<std::size_t>& start = network_.start;
    std::vector<std::size_t> before(chunkCount(start.size(), atomsPerChunk));
    forEachChunk(start.size(), atomsPerChunk, threads_,
                 [&](std::size_t chunk, std::size_t begin, std::size_t end) {
                   std::size_t sum = 0;
                   for (std::size_t a = begin; a < end; ++a) start[a] = sum += start[a];
                   before[chunk] = sum;
                 });
    std::size_t offset = 0;
    for (std::size_t& chunkSum : before) offset += std::exchange(chunkSum, offset);
    forEachChunk(start.size(), atomsPerChunk, threads_,
                 [&](std::size_t chunk, std::size_t begin, std::size_t end) {
                   for (std::size_t a = begin; a < end; ++a) start[a] += before[chunk];
                 });
    network_.edges.resize(start.back());
  }
  void place(std::int32_t atom, const BondNetwork::Edge& edge) {
    network_.edges[--network_.start[static_cast<std::size_t>(atom)]] = edge;
  }
  /// Both ends of a bond from a to the image `shift` of b.
  void countBond(std::int32_t a, std::int32_t b) {
    count(a);
    count(b);
  }
  void placeBond(std::int32_t a, std::int32_t b, std::int32_t shift) {
    place(b, {a, network_.opposite(shift)});
    place(a, {b, shift});
  }

 private:
  BondNetwork& network_;
  int threads_;
};

/// Lists of the search's bonds and the forced bonds, in no particular order yet. Each chunk of the
/// search fills the lists of its own atoms, on up to `threads` threads; the far ends of bonds that
/// leave their chunk follow on this thread. A far end may lie in a later chunk or, where a sparse
/// frame's bonds were found by input order, in an earlier one.
void fillLists(BondNetwork& network, std::vector<std::vector<FoundBond>>& found,
               const std::vector<AtomPair>& forced, int threads) {
  const std::size_t n = network.size();
  ListFill fill(network, n, threads);
  // A search redone in input order hands over all its bonds as one chunk.
  const std::size_t span = found.size() == 1 ? n : atomsPerChunk;
  std::vector<std::vector<FoundBond>> leaving(found.size());
  auto inChunk = [&](std::size_t chunk, std::int32_t atom) {
    return static_cast<std::size_t>(atom) - chunk * span < span;
  };
  forEachChunk(found.size(), 1, threads, [&](std::size_t chunk, std::size_t, std::size_t) {
    const std::vector<FoundBond>& bonds = found[chunk];
    for (std::size_t k = 0; k < bonds.size(); ++k) {
      prefetchAhead(bonds.data(), k);
      const FoundBond& b = bonds[k];
      fill.count(b.i);
      if (inChunk(chunk, b.j))
        fill.count(b.j);
      else
        leaving[chunk].push_back(b);
    }
  });
  for (std::size_t chunk = 0; chunk < found.size(); ++chunk)
    for (const FoundBond& b : leaving[chunk]) fill.count(b.j);
  for (const AtomPair& bond : forced)
    fill.countBond(network.internal[static_cast<std::size_t>(bond.first)],
                   network.internal[static_cast<std::size_t>(bond.second)]);
  fill.allocate();
  for (std::size_t f = forced.size(); f-- > 0;)
    fill.placeBond(network.internal[static_cast<std::size_t>(forced[f].first)],
                   network.internal[static_cast<std::size_t>(forced[f].second)],
                   network.imageCount + static_cast<std::int32_t>(f));
  forEachChunk(found.size(), 1, threads, [&](std::size_t chunk, std::size_t, std::size_t) {
    const std::vector<FoundBond>& bonds = found[chunk];
    for (std::size_t k = 0; k < bonds.size(); ++k) {
      prefetchAhead(bonds.data(), k);
      const FoundBond& b = bonds[k];
      fill.place(b.i, {b.j, b.image});
      if (inChunk(chunk, b.j)) fill.place(b.j, {b.i, network.opposite(b.image)});
    }
    found[chunk] = {};
  });
  for (const auto& chunk : leaving)
    for (const FoundBond& b : chunk) fill.place(b.j, {b.i, network.opposite(b.image)});
}

}  // namespace

void detail::failNotFinitePosition(std::size_t atom) {
  detail::fail("Atom " + std::to_string(atom) + " has a coordinate that is not a finite number.");
}

void detail::checkCellFinite(const Cell& cell) {
  for (const Vec3* v : {&cell.a, &cell.b, &cell.c})
    if (!isFinite(*v))
      detail::fail("The periodic cell has a lattice vector component that is not a finite number.");
}

ElementClass detail::elementClass(std::int32_t atomicNumber) {
  switch (atomicNumber) {
    case 1: return ElementClass::Hydrogen;
    case 6: return ElementClass::Carbon;
    case 8: return ElementClass::Oxygen;
    default: return ElementClass::Other;
  }
}

BondNetwork detail::buildBondNetwork(const Structure& structure, double radiusFactor, int threads) {
  const SearchPlan plan = planSearch(structure, true, radiusFactor, threads);
  const std::size_t n = structure.atoms.size();
  BondNetwork network;
  std::vector<std::vector<FoundBond>> found;
  LargeBuffer<std::int64_t> visitBin;
  if (plan.byDistance) {
    PairSearch search(structure, radiusFactor, plan, threads);
    found = search.inChunks(threads);
    visitBin = search.takeVisitBins();
    network.original = std::move(search.original());
    network.internal = std::move(search.internal());
    network.element = std::move(search.element());
  } else {
    identityNumbering(network, n);
    classifyElements(structure, network);
  }
  for (const Image& image : plan.images) network.shifts.push_back(image.shift);
  network.imageCount = static_cast<std::int32_t>(network.shifts.size());
  if (network.imageCount == 0) {
    network.shifts.push_back({});
    network.imageCount = 1;
  }

  std::vector<AtomPair> forced;
  for (const AtomPair& bond : structure.forcedBonds)
    if (validForcedBond(bond, n)) forced.push_back(bond);
  if (forced.size() + static_cast<std::size_t>(network.imageCount) > static_cast<std::size_t>(INT32_MAX) / 2)
    detail::fail("The frame has more forced bonds than a bond search can index.");
  network.forcedCount = static_cast<std::int32_t>(forced.size());
  std::vector<LatticeShift> backward;
  for (const AtomPair& bond : forced) {
    LatticeShift shift;
    network.forcedTranslations.push_back(
        forcedTranslation(structure, plan.periodic, bond.first, bond.second, shift));
    network.shifts.push_back(shift);
    backward.push_back(-shift);
  }
  network.shifts.insert(network.shifts.end(), backward.begin(), backward.end());

  // The lists take the order of findNeighbourPairs' bonds from the sort; without a distance search
  // only the forced bonds fill them, in stored order.
  fillLists(network, found, forced, threads);
  found.clear();
  if (plan.byDistance)
    forEachChunk(n, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t a = begin; a < end; ++a) {
        network.prefetchListsAhead(a);
        orderList(network, a, visitBin);
      }
    });
  return network;
}

BondNetwork detail::bondNetworkOfPairs(const Structure& structure, const std::vector<NeighbourPair>& pairs) {
  const std::size_t n = structure.atoms.size();
  BondNetwork network;
  identityNumbering(network, n);
  network.shifts.push_back({});
  network.imageCount = 1;
  ListFill fill(network, n, 1);
  for (const NeighbourPair& p : pairs) fill.countBond(p.i, p.j);
  fill.allocate();
  for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) fill.placeBond(p->i, p->j, 0);
  classifyElements(structure, network);
  return network;
}

std::vector<NeighbourPair> findNeighbourPairs(const Structure& structure, bool searchByDistance,
                                              double radiusFactor) {
  const SearchPlan plan = planSearch(structure, searchByDistance, radiusFactor, 1);
  std::vector<NeighbourPair> pairs;
  if (plan.byDistance) {
    PairSearch search(structure, radiusFactor, plan, 1);
    pairs.reserve(2 * structure.atoms.size());
    const auto& original = search.original();
    search.inInputOrder([&](std::int32_t i, std::int32_t j, std::int32_t image) {
      const std::int32_t a = original[static_cast<std::size_t>(i)], b = original[static_cast<std::size_t>(j)];
      pairs.push_back(
          {a, b, plan.images[static_cast<std::size_t>(image)].translation, structure.bondOrder(a, b)});
    });
  }
  for (const AtomPair& bond : structure.forcedBonds) {
    if (!validForcedBond(bond, structure.atoms.size())) continue;
    LatticeShift shift;
    pairs.push_back({bond.first, bond.second,
                     forcedTranslation(structure, plan.periodic, bond.first, bond.second, shift),
                     structure.bondOrder(bond.first, bond.second)});
  }
  return pairs;
}

}  // namespace tarvelo::core
