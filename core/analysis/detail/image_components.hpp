#pragma once

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/large_buffer.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/lattice_shift.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvelo::core::detail {

/// Connected components of atoms joined by bonds that reach given lattice images, each atom's image
/// tracked so that a component that meets its own image is noticed: the ring domains (atoms joined
/// by the bonds of intact rings) and the sp2 clusters (sp2 carbons joined by their bonds).
///
/// A union-find forest over atoms; a node keeps its position in its parent's frame. A bond between
/// two atoms of one tree whose images disagree marks the axes on which they differ. These are
/// exactly the axes on which some closed walk through the bonds has a non-zero net shift, so the
/// marks do not depend on the order in which bonds are joined. Joins that touch disjoint sets of
/// components may run on several threads at once.
///
/// Offset is the integer type of the positions kept: every position is the net shift of a path of
/// at most atomCount bonds, so 32 bits hold them when atomCount times the largest shift component
/// fits (see withImageComponents), which halves the forest of a large frame.
template <class Offset>
class ImageComponents {
 public:
  ImageComponents(std::size_t atomCount, int threads, BufferPool* pool = nullptr);

  /// Atom a is bonded to the image of atom b translated by shift.
  void join(std::int32_t a, std::int32_t b, const LatticeShift& shift);

  /// The atom that stands for the component of the atom; safe to call from several threads once
  /// the joins are done.
  std::int32_t root(std::int32_t atom) const {
    while (nodes_[static_cast<std::size_t>(atom)].parent != atom)
      atom = nodes_[static_cast<std::size_t>(atom)].parent;
    return atom;
  }
  /// Along a, b, c: the component of this root reaches its own image.
  std::array<bool, 3> flags(std::int32_t root) const;

 private:
  struct Shift {
    Offset na = 0, nb = 0, nc = 0;
  };
  struct Node {
    Shift toParent;  ///< the atom's position in its parent's frame
    std::int32_t parent;
  };
  struct Placed {
    std::int32_t node;
    Shift offset;  ///< the atom's position in the root's frame
  };

  Placed find(std::int32_t atom);

  LargeBuffer<Node> nodes_;
  /// Per atom, meaningful at roots: the rank (bounds the height of the tree) in the low five bits,
  /// the axes a, b, c reached in the top three.
  LargeBuffer<std::uint8_t> rootState_;
};

extern template class ImageComponents<std::int32_t>;
extern template class ImageComponents<std::int64_t>;

/// True when the forest of the network's atoms may keep its positions in 32 bits.
bool compactOffsetsFit(const BondNetwork& network);

/// Calls use(components) with a forest over the network's atoms, the compact one where it fits; with
/// a pool, the forest's arrays come from there.
template <class Use>
decltype(auto) withImageComponents(const BondNetwork& network, int threads, BufferPool* pool, Use&& use) {
  if (compactOffsetsFit(network)) {
    ImageComponents<std::int32_t> components(network.size(), threads, pool);
    return use(components);
  }
  ImageComponents<std::int64_t> components(network.size(), threads, pool);
  return use(components);
}
template <class Use>
decltype(auto) withImageComponents(const BondNetwork& network, int threads, Use&& use) {
  return withImageComponents(network, threads, nullptr, std::forward<Use>(use));
}

/// Joins every edge e of internal atom a with keep(a, k), k the edge's index in network.edges, on
/// up to `threads` threads: the bonds within each chunk of atoms at once, then the bonds between
/// chunks in rounds that pair up ever larger runs of chunks. A bond between chunks i and j waits for
/// the round of the highest bit in which i and j differ, and is joined there by the task of their
/// common run: tasks of one round touch disjoint runs of atoms, whose trees hold only their own
/// atoms, so they run at once; bonds between neighbouring chunks (most of them, in the network's
/// bin order) are joined early, on many threads.
template <class Components, class Keep>
void joinEdges(Components& components, const BondNetwork& network, int threads, Keep&& keep) {
  const std::size_t n = network.size();
  const std::size_t chunks = chunkCount(n, atomsPerChunk);
  const std::size_t rounds = chunks <= 1 ? 0 : static_cast<std::size_t>(std::bit_width(chunks - 1));
  // between[chunk][round]: edge indices of the chunk's atoms whose bond waits for that round.
  std::vector<std::vector<std::vector<std::size_t>>> between(chunks, std::vector<std::vector<std::size_t>>(rounds));
  auto joinEdge = [&](std::size_t a, std::size_t k) {
    const BondNetwork::Edge& e = network.edges[k];
    components.join(static_cast<std::int32_t>(a), e.neighbour,
                    network.shifts[static_cast<std::size_t>(e.shift)]);
  };
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      network.prefetchListsAhead(a);
      for (std::size_t k = network.start[a]; k < network.start[a + 1]; ++k) {
        if (!keep(a, k)) continue;
        const auto b = static_cast<std::size_t>(network.edges[k].neighbour);
        if (b >= begin && b < end)
          joinEdge(a, k);
        else
          between[chunk][static_cast<std::size_t>(std::bit_width(chunk ^ (b / atomsPerChunk))) - 1].push_back(k);
      }
    }
  });
  for (std::size_t round = 0; round < rounds; ++round) {
    const std::size_t run = std::size_t{2} << round;  // chunks in the run of one task
    forEachChunk(chunks, run, threads, [&](std::size_t, std::size_t first, std::size_t last) {
      for (std::size_t chunk = first; chunk < last; ++chunk) {
        // The edge index tells its atom: the one whose range holds it.
        std::size_t a = chunk * atomsPerChunk;
        for (const std::size_t k : between[chunk][round]) {
          while (network.start[a + 1] <= k) ++a;
          joinEdge(a, k);
        }
      }
    });
  }
}

}  // namespace tarvelo::core::detail
