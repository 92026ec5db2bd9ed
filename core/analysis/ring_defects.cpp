#include "tarvelo/analysis/ring_defects.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <algorithm>
#include <string>
#include <tuple>

namespace tarvelo::core {
namespace {

/// The ring sizes the patterns are made of; hexagons, the bulk of a sheet, take part in none.
constexpr std::array<int, 4> patternSizes{5, 7, 8, 9};

/// One bond of a ring: which of the pattern rings, and which of its bonds (atoms k and k + 1).
struct Side {
  std::int32_t ring;
  std::int32_t position;
};

/// A bond two pattern rings share, seen from the first.
struct Sharing {
  std::int32_t other;          ///< pattern ring
  std::int32_t position;       ///< the bond's place in the first ring
  std::int32_t otherPosition;  ///< its place in the other
};

/// The pattern rings (those of patternSizes, as indices into the statistics, ascending) and, for
/// each, the bonds it shares with the others, by the other's index.
class SharedBonds {
 public:
  explicit SharedBonds(const RingStatistics& stats) : stats_(stats) {
    std::size_t begin = 0;
    for (int size = 3; size <= stats.maxSize; ++size) {
      const auto count = static_cast<std::size_t>(stats.counts[static_cast<std::size_t>(size - 3)]);
      if (std::find(patternSizes.begin(), patternSizes.end(), size) != patternSizes.end())
        for (std::size_t r = begin; r < begin + count; ++r) rings_.push_back(static_cast<std::int32_t>(r));
      begin += count;
    }
    share();
  }

  std::size_t size() const { return rings_.size(); }
  std::int32_t ringIndex(std::int32_t p) const { return rings_[static_cast<std::size_t>(p)]; }
  int ringSize(std::int32_t p) const { return stats_.ringSize(static_cast<std::size_t>(ringIndex(p))); }
  std::span<const std::int32_t> atoms(std::int32_t p) const {
    return stats_.ring(static_cast<std::size_t>(ringIndex(p)));
  }
  std::span<const Sharing> of(std::int32_t p) const {
    return {sharings_.data() + start_[static_cast<std::size_t>(p)],
            sharings_.data() + start_[static_cast<std::size_t>(p) + 1]};
  }
  /// The bonds p shares with q.
  std::size_t sharedCount(std::int32_t p, std::int32_t q) const {
    std::size_t n = 0;
    for (const Sharing& s : of(p)) n += s.other == q ? 1 : 0;
    return n;
  }

 private:
  /// A bond named by its atoms (smaller first) and the shift of the second's image from the
  /// first's, turned to the positive one of its two writings when both atoms are one.
  using BondKey = std::tuple<std::int32_t, std::int32_t, std::int64_t, std::int64_t, std::int64_t>;

  BondKey keyOf(std::size_t offset, std::size_t k, std::size_t next) const {
    std::int32_t a = stats_.ringAtoms[offset + k], b = stats_.ringAtoms[offset + next];
    LatticeShift d;
    if (!stats_.ringShifts.empty()) {
      const LatticeShift& sa = stats_.ringShifts[offset + k];
      const LatticeShift& sb = stats_.ringShifts[offset + next];
      d = {sb.na - sa.na, sb.nb - sa.nb, sb.nc - sa.nc};
    }
    if (a > b || (a == b && std::tuple(d.na, d.nb, d.nc) < std::tuple(std::int64_t{0}, std::int64_t{0},
                                                                        std::int64_t{0}))) {
      std::swap(a, b);
      d = -d;
    }
    return {a, b, d.na, d.nb, d.nc};
  }

  void share() {
    std::vector<std::pair<BondKey, Side>> bonds;
    for (std::size_t p = 0; p < rings_.size(); ++p) {
      const auto r = static_cast<std::size_t>(rings_[p]);
      const std::size_t offset = stats_.ringOffsets[r];
      const auto n = static_cast<std::size_t>(stats_.ringSize(r));
      for (std::size_t k = 0; k < n; ++k)
        bonds.push_back({keyOf(offset, k, (k + 1) % n), {static_cast<std::int32_t>(p), static_cast<std::int32_t>(k)}});
    }
    std::sort(bonds.begin(), bonds.end(), [](const auto& l, const auto& r) {
      return std::tie(l.first, l.second.ring, l.second.position) < std::tie(r.first, r.second.ring, r.second.position);
    });
    std::vector<std::pair<std::int32_t, Sharing>> found;
    for (std::size_t i = 0; i < bonds.size();) {
      std::size_t j = i + 1;
      while (j < bonds.size() && bonds[j].first == bonds[i].first) ++j;
      for (std::size_t x = i; x < j; ++x)
        for (std::size_t y = x + 1; y < j; ++y) {
          const Side& l = bonds[x].second;
          const Side& r = bonds[y].second;
          // A ring along two translated copies of one bond shares nothing with itself.
          if (l.ring == r.ring) continue;
          found.push_back({l.ring, {r.ring, l.position, r.position}});
          found.push_back({r.ring, {l.ring, r.position, l.position}});
        }
      i = j;
    }
    std::sort(found.begin(), found.end(), [](const auto& l, const auto& r) {
      return std::tie(l.first, l.second.other, l.second.position) <
             std::tie(r.first, r.second.other, r.second.position);
    });
    start_.assign(rings_.size() + 1, 0);
    for (const auto& f : found) ++start_[static_cast<std::size_t>(f.first) + 1];
    for (std::size_t p = 0; p < rings_.size(); ++p) start_[p + 1] += start_[p];
    sharings_.reserve(found.size());
    for (const auto& f : found) sharings_.push_back(f.second);
  }

  const RingStatistics& stats_;
  std::vector<std::int32_t> rings_;
  std::vector<std::size_t> start_;
  std::vector<Sharing> sharings_;
};

/// The patterns over the shared bonds, each ring taken once.
class PatternMatch {
 public:
  explicit PatternMatch(const RingStatistics& stats) : bonds_(stats), used_(bonds_.size(), false) {}

  RingDefects run() {
    forEachRing(7, [&](std::int32_t h) { return divacancy555777(h); });
    forEachRing(7, [&](std::int32_t h) { return stoneWales(h); });
    forEachRing(8, [&](std::int32_t o) { return divacancy585(o); });
    forEachRing(9, [&](std::int32_t n) { return vacancy59(n); });
    std::stable_sort(result_.defects.begin(), result_.defects.end(),
                     [](const RingDefect& l, const RingDefect& r) { return l.kind < r.kind; });
    return std::move(result_);
  }

 private:
  template <class Match>
  void forEachRing(int size, Match&& match) {
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(bonds_.size()); ++p)
      if (!used_[static_cast<std::size_t>(p)] && bonds_.ringSize(p) == size) match(p);
  }

  bool available(std::int32_t p, int size) const { return !used_[static_cast<std::size_t>(p)] && bonds_.ringSize(p) == size; }

  void add(RingDefectKind kind, std::initializer_list<std::int32_t> rings) {
    RingDefect defect{kind, {}};
    for (const std::int32_t p : rings) {
      used_[static_cast<std::size_t>(p)] = true;
      defect.rings.push_back(bonds_.ringIndex(p));
    }
    ++result_.counts[static_cast<std::size_t>(kind) - 1];
    result_.defects.push_back(std::move(defect));
  }

  /// The first free pentagon, in ring order, that shares a bond with both rings, other than `skip`;
  /// with `holding` >= 0 it must hold that atom. -1 when there is none.
  std::int32_t pentagonBetween(std::int32_t p, std::int32_t q, std::int32_t skip, std::int32_t holding) const {
    for (const Sharing& s : bonds_.of(p)) {
      if (s.other == skip || !available(s.other, 5) || bonds_.sharedCount(s.other, q) == 0) continue;
      if (holding >= 0) {
        const auto atoms = bonds_.atoms(s.other);
        if (std::find(atoms.begin(), atoms.end(), holding) == atoms.end()) continue;
      }
      return s.other;
    }
    return -1;
  }

  /// The atom that bonds k and l of ring p (neighbouring bonds) have in common, -1 when they are
  /// not neighbours.
  std::int32_t commonAtom(std::int32_t p, std::int32_t k, std::int32_t l) const {
    const auto atoms = bonds_.atoms(p);
    const auto n = static_cast<std::int32_t>(atoms.size());
    if ((k + 1) % n == l) return atoms[static_cast<std::size_t>(l)];
    if ((l + 1) % n == k) return atoms[static_cast<std::size_t>(k)];
    return -1;
  }

  /// The end of bond k of ring p that is not `atom`.
  std::int32_t otherEnd(std::int32_t p, std::int32_t k, std::int32_t atom) const {
    const auto atoms = bonds_.atoms(p);
    const std::int32_t a = atoms[static_cast<std::size_t>(k)];
    const std::int32_t b = atoms[(static_cast<std::size_t>(k) + 1) % atoms.size()];
    return a == atom ? b : a;
  }

  /// The bond ring p shares with q next to bond k of p, through `atom`; -1 when none.
  std::int32_t sharedNextTo(std::int32_t p, std::int32_t q, std::int32_t k, std::int32_t atom) const {
    for (const Sharing& s : bonds_.of(p))
      if (s.other == q && commonAtom(p, k, s.position) == atom) return s.position;
    return -1;
  }

  bool divacancy555777(std::int32_t h1) {
    for (const Sharing& s2 : bonds_.of(h1)) {
      if (s2.other <= h1 || !available(s2.other, 7)) continue;
      for (const Sharing& s3 : bonds_.of(h1)) {
        if (s3.other <= s2.other || !available(s3.other, 7)) continue;
        const std::int32_t h2 = s2.other, h3 = s3.other;
        // The three bonds of the centre: two of h1 meeting at it, and one h2 and h3 share there.
        const std::int32_t centre = commonAtom(h1, s2.position, s3.position);
        if (centre < 0) continue;
        const std::int32_t k23 = sharedNextTo(h2, h3, s2.otherPosition, centre);
        if (k23 < 0) continue;
        const std::int32_t y12 = otherEnd(h1, s2.position, centre);
        const std::int32_t y13 = otherEnd(h1, s3.position, centre);
        const std::int32_t y23 = otherEnd(h2, k23, centre);
        const std::int32_t p12 = pentagonBetween(h1, h2, -1, y12);
        if (p12 < 0) continue;
        const std::int32_t p23 = pentagonBetween(h2, h3, p12, y23);
        if (p23 < 0) continue;
        std::int32_t p13 = -1;
        for (const Sharing& s : bonds_.of(h1)) {
          const std::int32_t p = s.other;
          if (p == p12 || p == p23 || !available(p, 5) || bonds_.sharedCount(p, h3) == 0) continue;
          const auto atoms = bonds_.atoms(p);
          if (std::find(atoms.begin(), atoms.end(), y13) == atoms.end()) continue;
          p13 = p;
          break;
        }
        if (p13 < 0) continue;
        add(RingDefectKind::Divacancy555777, {h1, h2, h3, p12, p23, p13});
        return true;
      }
    }
    return false;
  }

  bool stoneWales(std::int32_t h1) {
    for (const Sharing& s : bonds_.of(h1)) {
      const std::int32_t h2 = s.other;
      if (h2 <= h1 || !available(h2, 7) || bonds_.sharedCount(h1, h2) != 1) continue;
      const std::int32_t p1 = pentagonBetween(h1, h2, -1, -1);
      if (p1 < 0) continue;
      const std::int32_t p2 = pentagonBetween(h1, h2, p1, -1);
      if (p2 < 0) continue;
      add(RingDefectKind::StoneWales, {h1, h2, p1, p2});
      return true;
    }
    return false;
  }

  bool divacancy585(std::int32_t o) {
    for (const Sharing& s : bonds_.of(o)) {
      if (!available(s.other, 5)) continue;
      for (const Sharing& t : bonds_.of(o))
        if (t.other != s.other && available(t.other, 5) && t.position == (s.position + 4) % 8) {
          add(RingDefectKind::Divacancy585, {o, s.other, t.other});
          return true;
        }
    }
    return false;
  }

  bool vacancy59(std::int32_t n) {
    for (const Sharing& s : bonds_.of(n))
      if (available(s.other, 5)) {
        add(RingDefectKind::Vacancy59, {n, s.other});
        return true;
      }
    return false;
  }

  SharedBonds bonds_;
  std::vector<bool> used_;
  RingDefects result_;
};

}  // namespace

RingDefects findRingDefects(const RingStatistics& rings) { return PatternMatch(rings).run(); }

std::vector<std::uint8_t> ringDefectAtoms(const RingDefects& defects, const RingStatistics& rings,
                                          std::size_t atomCount) {
  std::vector<std::uint8_t> kind(atomCount, 0);
  for (const RingDefect& defect : defects.defects)
    for (const std::int32_t r : defect.rings)
      for (const std::int32_t a : rings.ring(static_cast<std::size_t>(r))) {
        if (a < 0 || static_cast<std::size_t>(a) >= atomCount)
          detail::fail("The rings name atom " + std::to_string(a) + " but the frame has " +
                       std::to_string(atomCount) + " atoms.");
        std::uint8_t& k = kind[static_cast<std::size_t>(a)];
        if (k == 0) k = static_cast<std::uint8_t>(defect.kind);
      }
  return kind;
}

}  // namespace tarvelo::core
