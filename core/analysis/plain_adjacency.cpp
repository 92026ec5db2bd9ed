#include "core/analysis/plain_adjacency.hpp"

namespace tarvelo::core {

PlainAdjacency::PlainAdjacency(std::size_t atomCount, const std::vector<NeighbourPair>& pairs)
    : start_(atomCount + 1, 0), entries_(2 * pairs.size()) {
  for (const NeighbourPair& p : pairs) {
    ++start_[std::size_t(p.i) + 1];
    ++start_[std::size_t(p.j) + 1];
  }
  for (std::size_t a = 1; a <= atomCount; ++a) start_[a] += start_[a - 1];
  std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
  for (const NeighbourPair& p : pairs) {
    entries_[fill[std::size_t(p.i)]++] = p.j;
    entries_[fill[std::size_t(p.j)]++] = p.i;
  }
}

}  // namespace tarvelo::core
