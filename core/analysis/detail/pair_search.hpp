#pragma once

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/large_buffer.hpp"
#include "tarvelo/analysis/detail/search_plan.hpp"
#include "tarvelo/structure/atom_pair.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"
#include "tarvelo/structure/structure.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvelo::core::detail {

/// Atom pairs in input numbering, each with its smaller atom first, sorted for lookup.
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

/// One axis of the bin grid.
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

/// A bond found by distance: internal atoms i and j, and the index of the image of j.
struct FoundBond {
  std::int32_t i;
  std::int32_t j;
  std::int32_t image;
};

/// The error of a frame whose atoms would take more than `budget` distance checks.
std::string tooManyChecks(double budget);

/// The linked-cell search over the frame's atoms renumbered bin by bin (bins in an order that keeps
/// neighbouring bins close, atoms descending within a bin as the search visits them). For each atom
/// and image the candidates come in the order of the search (bin z, y, x, then atom descending), so
/// the bonds of an atom are found in findNeighbourPairs' order, whichever atom goes first.
class PairSearch {
 public:
  /// With a pool, the search's arrays come from there.
  PairSearch(const Structure& structure, const BondRule& rule, const SearchPlan& plan, int threads,
             BufferPool* pool = nullptr);

  std::size_t pairLimit() const { return pairLimit_; }
  /// Per internal atom its bin as the search visits bins: x + nx·(y + ny·z). The search in chunks
  /// notes them as it goes, while each atom's position is at hand.
  LargeBuffer<std::int64_t> takeVisitBins();
  LargeBuffer<std::int32_t>& original() { return original_; }
  LargeBuffer<std::int32_t>& internal() { return internal_; }
  LargeBuffer<ElementClass>& element() { return element_; }
  LargeBuffer<Vec3>& position() { return position_; }  ///< per internal atom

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
  std::vector<LargeBuffer<FoundBond>> inChunks(int threads);

 private:
  struct Hit {
    std::array<std::int64_t, 3> bin;
    std::int32_t j;
  };

  std::string tooManyBonds() const;

  // Called once or more per atom and image; kept inline, which the compiler stopped doing on its own.
  [[gnu::always_inline]] std::array<std::int64_t, 3> binOf(const Vec3& p) const {
    return {static_cast<std::int64_t>(grid_.coordinate(0, p.x)),
            static_cast<std::int64_t>(grid_.coordinate(1, p.y)),
            static_cast<std::int64_t>(grid_.coordinate(2, p.z))};
  }

  std::int64_t visitBinOf(const Vec3& p) const;

  /// The visit bins of atoms met in ascending internal order, read off the bins' ranges instead of
  /// worked out from each position: atoms are grouped by bin, so the bin only ever moves on.
  class VisitBins {
   public:
    VisitBins(const PairSearch& search, std::size_t firstAtom);
    std::int64_t of(std::size_t atom) {
      while (static_cast<std::size_t>(search_.start_[bin_ + 1]) <= atom) nextBin();
      return at_[0] + search_.count_[0] * (at_[1] + search_.count_[1] * at_[2]);
    }

   private:
    void nextBin();

    const PairSearch& search_;
    std::size_t bin_ = 0;               ///< rank in the internal order
    std::array<std::int64_t, 3> at_{};  ///< its coordinates along x, y, z
  };

  /// Position of a bin in the internal order: the axis with the fewest bins runs fastest, so that a
  /// sheet's layers of bins along its normal stay side by side.
  std::size_t binRank(std::int64_t x, std::int64_t y, std::int64_t z) const {
    return static_cast<std::size_t>(x * stride_[0] + y * stride_[1] + z * stride_[2]);
  }

  void renumber();

  /// Atoms grouped by bin, descending within a bin, into original_ and start_: a counting sort.
  /// Each part of the bins is counted and filled by one thread, which reads all the atoms' bins in
  /// input order.
  template <class Rank>
  void sortIntoBins(std::size_t bins);

  /// Every atom is checked against itself and every later atom of its own bin (in a sparse frame,
  /// of its own fine cell and bin) under the zero image, whatever else the search does: m such
  /// atoms cost at least m (m + 1) / 2 checks. When these alone exceed the budget, the frame is
  /// refused before the first check rather than after a billion of them (atoms piled at one point).
  void refuseOverfullCells() const;

  /// What the search reads of each atom, in the internal order.
  void gatherAtoms();

  /// The classes and table of the pair cut-offs (pairCutoff_).
  void classifyPairs(std::span<const BondCutoff> cutoffs);

  bool outside(const Vec3& p) const {
    return p.x < low_.x - margin_ || p.x > high_.x + margin_ || p.y < low_.y - margin_ ||
           p.y > high_.y + margin_ || p.z < low_.z - margin_ || p.z > high_.z + margin_;
  }

  // The candidate tests of the search, in its order; true when (i, j) under image t is a bond. The
  // distance is worked out from the atom first in input order, as findNeighbourPairs does, so that
  // it is the same to the last bit whichever atom the search came from.
  // q is pi brought into image t.
  template <class Spend>
  bool bonded(std::int32_t i, const Vec3& pi, const Vec3& q, float ri, std::size_t t, std::int32_t j,
              Spend& spend) {
    spend();
    // Most candidates lie beyond any bond, which pj - q tells up to a rounding far below the margin.
    if (norm2(position_[static_cast<std::size_t>(j)] - q) >= reach2_) return false;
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
    double cutoff = static_cast<double>(ri + radius_[static_cast<std::size_t>(j)]) * radiusFactor_;
    if (!pairCutoff_.empty()) {
      const double own = pairCutoff_[pairClass_[static_cast<std::size_t>(i)] * pairClasses_ +
                                     pairClass_[static_cast<std::size_t>(j)]];
      if (own > 0.0) cutoff = own;
    }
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
              if (bonded(i, pi, q, ri, t, static_cast<std::int32_t>(k), spend))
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
            if (bonded(i, pi, q, ri, t, static_cast<std::int32_t>(k), spend))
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
  void prepareFineCells();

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
              if (bonded(i, pi, q, ri, t, j, spend)) hits.push_back({bj, j});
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
  /// The pair cut-offs, by class: the elements that some cut-off names get a class each from 1
  /// on, all others class 0. pairCutoff_[ci·pairClasses_ + cj] is the cut-off (Å) of the two
  /// classes, 0 where the radii decide; empty without cut-offs.
  std::vector<double> pairCutoff_;
  std::size_t pairClasses_ = 0;
  std::array<std::uint8_t, elementCount> classOfElement_{};
  double searchRadius_;
  const std::vector<Image>& images_;
  SortedPairs forbidden_;
  SortedPairs forced_;
  Vec3 low_, high_;
  double margin_ = 0.0;
  double reach2_ = 0.0;  ///< margin_ squared: no bond is that long, whatever the rounding
  double fineEdge_ = 0.0;
  BinGrid grid_;
  std::array<std::int64_t, 3> count_{};
  std::array<std::int64_t, 3> stride_{};  ///< of bin x, y, z in the internal order
  std::array<int, 3> axisOrder_{};        ///< axes from fastest to slowest in the internal order
  double budget_ = 0.0;
  double ownBinChecks_ = 0.0;  ///< what refuseOverfullCells counts for the bins of the search grid
  std::size_t pairLimit_ = 0;

  LargeBuffer<std::int32_t> original_;
  LargeBuffer<std::int32_t> internal_;
  LargeBuffer<std::int32_t> start_;  ///< per bin in internal order, the first of its atoms
  LargeBuffer<Vec3> position_;
  LargeBuffer<float> radius_;
  LargeBuffer<std::uint8_t> pairClass_;  ///< per internal atom; only with pair cut-offs
  LargeBuffer<ElementClass> element_;
  LargeBuffer<std::int64_t> visitBin_;
  std::vector<std::pair<FineKey, std::int32_t>> keyed_;
  std::unordered_map<FineKey, std::pair<std::size_t, std::size_t>, FineHash> cellRange_;
  std::vector<std::array<std::int64_t, 3>> binOfAtom_;
};

}  // namespace tarvelo::core::detail
