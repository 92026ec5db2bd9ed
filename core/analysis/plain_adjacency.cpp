#include "tarvelo/analysis/detail/plain_adjacency.hpp"

namespace tarvelo::core {

PlainAdjacency::PlainAdjacency(std::size_t atomCount, const std::vector<NeighbourPair>& pairs)
    : start_(atomCount + 1, 0), entries_(2 * pairs.size()) {
  fill(pairs);
}

PlainAdjacency::PlainAdjacency(std::size_t atomCount, const LargeBuffer<CompactBond>& bonds)
    : start_(atomCount + 1, 0), entries_(2 * bonds.size()) {
  fill(bonds);
}

template <class Pairs>
void PlainAdjacency::fill(const Pairs& pairs) {
  for (const auto& p : pairs) {
    ++start_[std::size_t(p.i)];
    ++start_[std::size_t(p.j)];
  }
  // start_[a] becomes the end of a's list and moves back to its beginning while the list fills:
  // no second array of cursors.
  for (std::size_t a = 1; a < start_.size(); ++a) start_[a] += start_[a - 1];
  for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) {
    entries_[--start_[std::size_t(p->j)]] = p->i;
    entries_[--start_[std::size_t(p->i)]] = p->j;
  }
}

}  // namespace tarvelo::core
