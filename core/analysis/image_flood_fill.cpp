/*
 * Lays out a compact adjacency list and flood-fills it from seeds, giving each atom reached a
 * component number and a lattice image. Reaching an atom again in a different image shows that its
 * component connects to its own periodic copy.
 */
#include "tarvelo/analysis/detail/image_flood_fill.hpp"

namespace tarvelo::core {

// Turns counts into running offsets: {0, 2, 1, 3} becomes {0, 2, 3, 6}, fill_ starts at {0, 2, 3}
// and entries_ gets 6 slots. count_ must not be empty.
void ShiftedAdjacency::startFilling() {
  for (std::size_t a = 1; a < count_.size(); ++a) count_[a] += count_[a - 1];
  fill_.assign(count_.begin(), count_.end() - 1);
  entries_.resize(count_.back());
}

ImageComponents floodFillWithImages(const ShiftedAdjacency& adjacency, const std::vector<std::int32_t>& seeds,
                                    bool keepMembers) {
  const std::size_t n = adjacency.atomCount();
  ImageComponents result;
  result.componentOf.assign(n, -1);
  // An atom has an image in the current component exactly when it belongs to it: bonds are
  // listed both ways, so a fill never reaches an atom of an earlier component.
  std::vector<LatticeShift> image(n);
  std::vector<std::int32_t> queue;
  for (const std::int32_t seed : seeds) {
    const auto s = std::size_t(seed);
    // Repeated or already reached seeds open no new component; atoms no seed reaches keep -1.
    if (result.componentOf[s] != -1) continue;
    const auto c = std::int32_t(result.flags.size());
    result.flags.push_back({false, false, false});
    std::array<bool, 3>& flags = result.flags.back();
    image[s] = {};
    result.componentOf[s] = c;
    queue.assign(1, seed);
    // Indexed because the queue grows during the loop, which could invalidate iterators.
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::int32_t x = queue[head];
      for (const auto* e = adjacency.begin(x); e != adjacency.end(x); ++e) {
        const LatticeShift candidate = image[std::size_t(x)] + e->shift;
        const auto y = std::size_t(e->neighbour);
        // An atom at image 0 bonded to itself with na = 1 gives candidate 1 against known 0,
        // setting flags[0].
        if (result.componentOf[y] == c) {
          const LatticeShift& known = image[y];
          if (known.na != candidate.na) flags[0] = true;
          if (known.nb != candidate.nb) flags[1] = true;
          if (known.nc != candidate.nc) flags[2] = true;
        } else {
          image[y] = candidate;
          result.componentOf[y] = c;
          queue.push_back(e->neighbour);
        }
      }
    }
    if (keepMembers) result.members.push_back(queue);
  }
  return result;
}

}  // namespace tarvelo::core
