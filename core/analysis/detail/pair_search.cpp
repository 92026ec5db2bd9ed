/*
 * Sorts the atoms of a frame into a grid of bins, renumbers them bin by bin and searches that
 * order for bonded pairs. The constructor does all the preparation: it sizes the grid, sorts and
 * gathers the atoms into flat arrays, adds finer cells where the bins had to grow beyond the
 * search radius, and turns down frames whose crowding alone exceeds the budget of checks. inChunks
 * then searches in parallel against shared counters of checks and pairs, and falls back to one
 * pass in input order when they run high. takeVisitBins hands over the bin of each atom, which
 * inChunks records on its way.
 */
#include "tarvelo/analysis/detail/pair_search.hpp"

#include "tarvelo/analysis/detail/covalent_radii.hpp"
#include "tarvelo/analysis/detail/numbers.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/detail/stream_prefetch.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace tarvelo::core::detail {

namespace {

// Distance checks allowed per atom (plus a fixed allowance) before the frame counts as packed
// too densely: a real material needs a few dozen.
constexpr double checksPerAtom = 1000.0;
// The allowance dominates in small frames: 10 atoms may cost 10 * 1000 + 16777216 = 16787216
// checks.
constexpr double checksAllowance = 16777216.0;
// Bonds allowed per atom (plus a fixed allowance): even close-packed metals have under ten.
constexpr std::size_t pairsPerAtom = 16;
// A million atoms may have 16 * 1000000 + 65536 = 16065536 bonds.
constexpr std::size_t pairsAllowance = 65536;
// Atoms between a random read asked for and made: enough to cover a trip to memory.
constexpr std::size_t gatherDistance = 16;

double component(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

/// What the atoms of one bin (or fine cell) cost at least under the zero image: each against
/// itself and every later one.
double checksWithinBin(double atoms) { return atoms * (atoms + 1.0) / 2.0; }

// Starts with bins as wide as the search radius and widens them until their number is in
// proportion to the atoms. Setting `rescaled` tells the constructor that a bin is now wider than
// the radius, so that fine cells are needed as well.
BinGrid makeGrid(const Vec3& low, const Vec3& high, double searchRadius, std::size_t atomCount) {
  BinGrid grid;
  grid.edge = std::max(0.001, searchRadius);
  const double cap = 8.0 * static_cast<double>(atomCount) + 64.0;
  // Derives the bin counts from the current edge, so it has to run again after every change of the
  // edge. The product is kept in double because a stray atom can push it past any integer type.
  auto size = [&] {
    double total = 1.0;
    for (int k = 0; k < 3; ++k) {
      grid.axes[k].minimum = component(low, k);
      const double extent = component(high, k) - component(low, k);
      // An extent of 10 with an edge of 3 gives floor(3.33) + 1 = 4 bins; the added one also takes
      // an atom exactly at the upper end.
      grid.axes[k].count = std::max(1.0, std::floor(extent / grid.edge) + 1.0);
      total *= grid.axes[k].count;
    }
    return total;
  };
  double total = size();
  if (total > cap) {
    // With 1000 atoms the cap is 8064; 80640 bins are ten times that, so each edge grows by the
    // cube root of 10, about 2.15.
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
    // Two atoms 1e9 apart along one axis with an edge of 2: the first step leaves about 2.7
    // million bins against a cap of 80, and one more factor of about 32 brings them to some 84000.
    // Growing at least twofold makes the loop end, as each count bottoms out at one.
    grid.edge *= std::max(2.0, std::cbrt(total / cap));
    total = size();
  }
  return grid;
}

}  // namespace

std::string tooManyChecks(double budget) {
  return "The atoms of the frame are packed too densely for a bond search (over " + formatNumber(budget) +
         " close atom pairs to check); atoms may sit at identical positions.";
}

// The order of the steps in the body matters: the pair classes have to exist before renumber()
// gathers the atoms, the fine cells need the renumbered positions, and the final check reads what
// either of these two left behind.
PairSearch::PairSearch(const Structure& structure, const BondRule& rule, const SearchPlan& plan, int threads,
                       BufferPool* pool)
    : structure_(structure),
      threads_(threads),
      radiusFactor_(rule.radiusFactor),
      searchRadius_(plan.searchRadius),
      images_(plan.images),
      forbidden_(structure.forbiddenBonds),
      forced_(structure.forcedBonds),
      original_(pool),
      internal_(pool),
      start_(pool),
      position_(pool),
      radius_(pool),
      pairClass_(pool),
      element_(pool),
      visitBin_(pool) {
  const std::size_t n = structure.atoms.size();
  const Vec3 low = plan.atoms.low, high = plan.atoms.high;
  const double scale = plan.atoms.scale;
  double shiftScale = 0.0;
  for (const Image& image : images_) shiftScale = std::max(shiftScale, maxAbs(image.translation));
  // Rounding slack: queries beyond the box by more than the search radius plus this find nothing.
  const double slack = 1e-9 * searchRadius_ + 1e-12 * (scale + shiftScale);
  margin_ = searchRadius_ + slack;
  reach2_ = margin_ * margin_;
  // One slack wider than margin_, so that rounding in a cell's coordinate cannot carry a partner
  // within the margin past the adjacent cell.
  fineEdge_ = searchRadius_ + 2.0 * slack;
  low_ = low;
  high_ = high;
  grid_ = makeGrid(low, high, searchRadius_, n);
  budget_ = checksPerAtom * static_cast<double>(n) + checksAllowance;
  pairLimit_ = pairsPerAtom * n + pairsAllowance;
  if (!rule.cutoffs.empty()) classifyPairs(rule.cutoffs);
  renumber();
  if (grid_.rescaled) prepareFineCells();
  refuseOverfullCells();
}

// Moves the array out and leaves the member empty. The bins are computed here only if inChunks has
// not filled them, or has dropped them after running over.
LargeBuffer<std::int64_t> PairSearch::takeVisitBins() {
  if (visitBin_.size() != position_.size()) {
    visitBin_.resize(position_.size());
    forEachChunk(visitBin_.size(), atomsPerChunk, threads_,
                 [&](std::size_t, std::size_t begin, std::size_t end) {
                   for (std::size_t k = begin; k < end; ++k) visitBin_[k] = visitBinOf(position_[k]);
                 });
  }
  return std::move(visitBin_);
}

std::vector<LargeBuffer<FoundBond>> PairSearch::inChunks(int threads) {
  const std::size_t n = internal_.size();
  std::vector<LargeBuffer<FoundBond>> chunks(chunkCount(n, atomsPerChunk),
                                             LargeBuffer<FoundBond>(original_.get_allocator()));
  // Shared by all threads, so that the limits apply to the frame as a whole and not to each chunk.
  std::atomic<double> checksSpent{0.0};
  std::atomic<std::size_t> pairsFound{0};
  std::atomic<bool> over{false};
  // Sized before the threads start: each then writes only the elements of its own atoms.
  visitBin_.resize(n);
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    LargeBuffer<FoundBond>& out = chunks[chunk];
    out.reserve(2 * (end - begin));
    std::vector<Hit> hits;
    double checks = 0.0;
    auto spend = [&] { ++checks; };
    auto found = [&](std::int32_t i, std::int32_t j, std::int32_t image) { out.push_back({i, j, image}); };
    std::size_t reported = 0;
    // Steps forward only, so every chunk starts its own at its first atom and asks for its atoms
    // in ascending order.
    VisitBins visitBins(*this, begin);
    for (std::size_t a = begin; a < end && !over.load(std::memory_order_relaxed); ++a) {
      visitBin_[a] = visitBins.of(a);
      searchAtom<false>(static_cast<std::int32_t>(a), spend, found, hits);
      // Totals are published every 256 atoms and at the chunk's end, which keeps the threads from
      // contending for the counters at each atom.
      if ((a & 255) == 255 || a + 1 == end) {
        // fetch_add returns the value before the addition, so the own share is added once more.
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
    // Threads that stopped early left elements unwritten; an empty array makes takeVisitBins
    // compute them all afresh. The partial chunks are dropped too, since the pass below reports
    // every bond again.
    visitBin_ = {};
    chunks.assign(1, {});
    inInputOrder([&](std::int32_t i, std::int32_t j, std::int32_t image) {
      chunks[0].push_back({i, j, image});
    });
  }
  return chunks;
}

std::string PairSearch::tooManyBonds() const {
  return "The atoms of the frame are packed too densely for a bond search (over " +
         std::to_string(pairLimit_) + " bonds among " + std::to_string(structure_.atoms.size()) + " atoms).";
}

// Here x always runs fastest, unlike the ranks behind start_, which follow axisOrder_. With counts
// 10, 4, 5 the bin (3, 2, 1) becomes 3 + 10 * (2 + 4 * 1) = 63.
std::int64_t PairSearch::visitBinOf(const Vec3& p) const {
  const auto b = binOf(p);
  return b[0] + count_[0] * (b[1] + count_[1] * b[2]);
}

PairSearch::VisitBins::VisitBins(const PairSearch& search, std::size_t firstAtom) : search_(search) {
  // The last bin that starts at or before the atom; the ranks of empty bins repeat its start.
  const auto after = std::upper_bound(
      search.start_.begin(), search.start_.end(), firstAtom,
      [](std::size_t atom, std::int32_t start) { return atom < static_cast<std::size_t>(start); });
  // With starts 0, 2, 2, 5 and atom 2, the first greater start is at index 3, which gives bin 2
  // and passes over the empty bin 1. The closing entry equals the atom count, so a greater start
  // exists for every valid atom.
  bin_ = static_cast<std::size_t>(after - search.start_.begin()) - 1;
  auto rank = static_cast<std::int64_t>(bin_);
  // Takes the rank apart from the fastest axis up: with counts 10, 4, 5 the order is y, z, x, and
  // rank 67 gives y = 3, z = 1, x = 3.
  for (const int axis : search.axisOrder_) {
    at_[static_cast<std::size_t>(axis)] = rank % search.count_[static_cast<std::size_t>(axis)];
    rank /= search.count_[static_cast<std::size_t>(axis)];
  }
}

// Counts up like an odometer: an axis that reaches its count returns to zero and carries into the
// next slower one, which avoids the divisions of the constructor.
void PairSearch::VisitBins::nextBin() {
  ++bin_;
  for (const int axis : search_.axisOrder_) {
    const auto k = static_cast<std::size_t>(axis);
    if (++at_[k] < search_.count_[k]) return;
    at_[k] = 0;
  }
}

// Ranks the bins with the shortest axis fastest. The largest stride is then the product of the two
// smaller counts, so bins adjacent in space stay as close in memory as the grid allows.
void PairSearch::renumber() {
  for (int k = 0; k < 3; ++k) count_[k] = static_cast<std::int64_t>(grid_.axes[k].count);
  std::array<int, 3> order{0, 1, 2};  // axes from fastest to slowest
  std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return count_[l] < count_[r]; });
  axisOrder_ = order;
  stride_[static_cast<std::size_t>(order[0])] = 1;
  stride_[static_cast<std::size_t>(order[1])] = count_[order[0]];
  stride_[static_cast<std::size_t>(order[2])] = count_[order[0]] * count_[order[1]];
  // One more than there are bins: the extra entry of start_ closes the last bin.
  const auto bins = static_cast<std::size_t>(count_[0] * count_[1] * count_[2]) + 1;
  // Ranks take half the memory traffic in 32 bits, which hold them for all but vast grids.
  if (bins <= std::numeric_limits<std::uint32_t>::max())
    sortIntoBins<std::uint32_t>(bins);
  else
    sortIntoBins<std::size_t>(bins);
  gatherAtoms();
}

// A counting sort in which each part owns a range of bins and scans all atoms for those that fall
// in it. No two threads write the same element, so it needs no atomics, and the result does not
// depend on the number of parts.
template <class Rank>
void PairSearch::sortIntoBins(std::size_t bins) {
  const std::size_t n = structure_.atoms.size();
  start_.resize(bins);
  LargeBuffer<Rank> rank(n, original_.get_allocator());
  forEachChunk(n, atomsPerChunk, threads_, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      prefetchAhead(structure_.atoms.data(), a);
      const auto b = binOf(structure_.atoms[a].position);
      rank[a] = static_cast<Rank>(binRank(b[0], b[1], b[2]));
    }
  });
  // Every part reads all ranks, which does not pay for a small frame.
  const std::size_t parts = n >= 2 * atomsPerChunk ? static_cast<std::size_t>(threads_) : 1;
  // Spreads the remainder over the first parts: 10 bins in 4 parts begin at 0, 3, 6 and 8.
  auto partBegin = [&](std::size_t part) { return bins / parts * part + std::min(part, bins % parts); };
  std::vector<std::int32_t> atomsBefore(parts);
  std::vector<double> ownBinChecks(parts, 0.0);
  // start_[b] first counts up to the end of bin b, then moves back to its beginning as the bin fills.
  forEachChunk(parts, 1, threads_, [&](std::size_t part, std::size_t, std::size_t) {
    const std::size_t first = partBegin(part), last = partBegin(part + 1);
    std::fill(start_.begin() + static_cast<std::ptrdiff_t>(first),
              start_.begin() + static_cast<std::ptrdiff_t>(last), 0);
    // Without branches: a shuffled frame's bins fall in either part at random.
    std::int32_t elsewhere = 0;
    for (std::size_t a = 0; a < n; ++a) {
      // One unsigned comparison tests both ends, as a rank below `first` wraps round to a huge
      // value.
      const bool mine = rank[a] - first < last - first;
      ++*(mine ? &start_[rank[a]] : &elsewhere);
    }
    std::int32_t sum = 0;
    double checks = 0.0;
    for (std::size_t b = first; b < last; ++b) {
      checks += checksWithinBin(static_cast<double>(start_[b]));
      start_[b] = sum += start_[b];
    }
    atomsBefore[part] = sum;
    ownBinChecks[part] = checks;
  });
  std::int32_t offset = 0;
  // Turns the totals into the number of atoms in earlier parts: 5, 3, 4 become 0, 5, 8.
  for (std::int32_t& count : atomsBefore) offset += std::exchange(count, offset);
  ownBinChecks_ = 0.0;
  for (const double checks : ownBinChecks) ownBinChecks_ += checks;
  original_.resize(n);
  forEachChunk(parts, 1, threads_, [&](std::size_t part, std::size_t, std::size_t) {
    const std::size_t first = partBegin(part), last = partBegin(part + 1);
    for (std::size_t b = first; b < last; ++b) start_[b] += atomsBefore[part];
    std::int32_t elsewhere = 0, ignored = 0;
    for (std::size_t a = 0; a < n; ++a) {
      const bool mine = rank[a] - first < last - first;
      // Slots are handed out from the end of a bin, so atoms within it stand in descending input
      // order: atoms 1 and 4 in a bin with slots 0 and 1 end up as 4, 1.
      const std::int32_t slot = --*(mine ? &start_[rank[a]] : &elsewhere);
      *(mine ? &original_[static_cast<std::size_t>(slot)] : &ignored) = static_cast<std::int32_t>(a);
    }
  });
}

// Weighs a lower bound of the work before any search starts: 100000 atoms in one bin cost about
// 5e9 checks against a budget of about 1.17e8.
void PairSearch::refuseOverfullCells() const {
  double checks = 0.0;
  if (grid_.rescaled) {
    std::vector<std::array<std::int64_t, 3>> bins;
    for (const auto& cell : cellRange_) {
      bins.clear();
      for (std::size_t k = cell.second.first; k < cell.second.second; ++k)
        bins.push_back(binOfAtom_[static_cast<std::size_t>(keyed_[k].second)]);
      // Only atoms sharing both the fine cell and the bin are counted together; sorting brings
      // them side by side. Four atoms split three and one count 6 + 1 = 7 checks instead of 10.
      std::sort(bins.begin(), bins.end());
      for (std::size_t k = 0; k < bins.size();) {
        std::size_t e = k + 1;
        while (e < bins.size() && bins[e] == bins[k]) ++e;
        checks += checksWithinBin(static_cast<double>(e - k));
        k = e;
      }
    }
  } else {
    checks = ownBinChecks_;
  }
  if (checks > budget_) detail::fail(tooManyChecks(budget_));
}

// Numbers the elements named in the cutoffs from 1; class 0 stands for all others and keeps a
// cutoff of zero. Cutoffs for (6, 6) and (6, 1) make element 6 class 1 and element 1 class 2, with
// three classes in all.
void PairSearch::classifyPairs(std::span<const BondCutoff> cutoffs) {
  std::uint8_t classes = 1;
  for (const BondCutoff& c : cutoffs)
    for (const std::int32_t z : {c.first, c.second})
      if (classOfElement_[static_cast<std::size_t>(z)] == 0) classOfElement_[static_cast<std::size_t>(z)] = classes++;
  pairClasses_ = classes;
  pairCutoff_.assign(pairClasses_ * pairClasses_, 0.0);
  for (const BondCutoff& c : cutoffs) {
    const std::size_t i = classOfElement_[static_cast<std::size_t>(c.first)],
                      j = classOfElement_[static_cast<std::size_t>(c.second)];
    // Stored both ways round so that a lookup needs no ordering; if a pair is listed twice, the
    // later distance holds.
    pairCutoff_[i * pairClasses_ + j] = pairCutoff_[j * pairClasses_ + i] = c.distance;
  }
}

void PairSearch::gatherAtoms() {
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
      // The inverse of original_. As that is a permutation, threads never write the same element
      // here.
      internal_[a] = static_cast<std::int32_t>(k);
      position_[k] = atom.position;
      radius_[k] = radii(atom.atomicNumber);
      element_[k] = elementClass(atom.atomicNumber);
    }
  });
  // Without cutoffs pairClass_ stays empty.
  if (pairCutoff_.empty()) return;
  pairClass_.resize(n);
  forEachChunk(n, atomsPerChunk, threads_, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const std::int32_t z = structure_.atoms[static_cast<std::size_t>(original_[k])].atomicNumber;
      // An atomic number outside the table falls into class 0.
      pairClass_[k] = z >= 1 && z < elementCount ? classOfElement_[static_cast<std::size_t>(z)] : 0;
    }
  });
}

// Lists the atoms by fine cell and maps each occupied cell to its half-open range in keyed_;
// memory follows the atoms, not the volume. It reads position_ and original_, so it has to come
// after renumber().
void PairSearch::prepareFineCells() {
  const std::size_t n = position_.size();
  keyed_.resize(n);
  for (std::size_t a = 0; a < n; ++a) keyed_[a] = {fineCell(position_[a]), static_cast<std::int32_t>(a)};
  std::sort(keyed_.begin(), keyed_.end(), [&](const auto& l, const auto& r) {
    if (l.first.x != r.first.x) return l.first.x < r.first.x;
    if (l.first.y != r.first.y) return l.first.y < r.first.y;
    if (l.first.z != r.first.z) return l.first.z < r.first.z;
    // Ties go by descending input index, the same order sortIntoBins leaves within a bin.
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

}  // namespace tarvelo::core::detail
