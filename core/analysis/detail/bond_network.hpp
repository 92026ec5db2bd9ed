#pragma once

#include "tarvelo/analysis/detail/bond_rule.hpp"
#include "tarvelo/analysis/detail/large_buffer.hpp"
#include "tarvelo/analysis/detail/stream_prefetch.hpp"
#include "tarvelo/analysis/lattice_shift.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"
#include "tarvelo/structure/structure.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace tarvelo::core::detail {

/// The elements the analyses tell apart.
enum class ElementClass : std::uint8_t { Other, Hydrogen, Carbon, Oxygen };

ElementClass elementClass(std::int32_t atomicNumber);

/// The bonds of findNeighbourPairs as per-atom lists: the one form every analysis of a frame reads.
///
/// Atoms are renumbered in the order of the search's bins (an "internal" index), so that bonded
/// atoms sit close together in memory whatever the order of the input; original and internal map
/// between the numberings. Each list keeps exactly the order of findNeighbourPairs' bonds that the
/// plain per-atom lists of its pairs would have: for each pair in order, j joins the list of i, then
/// i the list of j, unless the network was built with ListOrder::AsFound and says it is not ordered.
struct BondNetwork {
  struct Edge {
    std::int32_t neighbour = 0;  ///< internal index
    std::int32_t shift = 0;      ///< index into shifts: the image of the neighbour that is bonded
  };

  LargeBuffer<std::int32_t> original;  ///< per internal index the input index
  LargeBuffer<std::int32_t> internal;  ///< per input index the internal index
  LargeBuffer<ElementClass> element;   ///< per internal index
  LargeBuffer<std::size_t> start;      ///< internal atom a owns edges[start[a], start[a + 1])
  LargeBuffer<Edge> edges;
  /// The search's images in their order (symmetric: image k and imageCount - 1 - k are opposite),
  /// then one entry per forced bond in stored order, then their opposites.
  std::vector<LatticeShift> shifts;
  std::vector<Vec3> forcedTranslations;  ///< Å, per forced bond in shifts
  std::int32_t imageCount = 0;
  std::int32_t forcedCount = 0;
  /// Whether every list is in findNeighbourPairs' order. When not, no two atoms share more than
  /// one bond, and visitBin holds what before() needs to tell that order.
  bool ordered = true;
  LargeBuffer<std::int64_t> visitBin;  ///< per internal atom its bin as the search visits bins

  std::size_t size() const { return original.size(); }
  std::span<const Edge> of(std::size_t atom) const {
    return {edges.data() + start[atom], edges.data() + start[atom + 1]};
  }
  /// For a pass that reads the lists atom after atom: asks for those some way past this atom's.
  void prefetchListsAhead(std::size_t atom) const {
    prefetchAhead(start.data(), atom);
    prefetchAhead(edges.data(), start[atom]);
  }
  /// The shift index of the same bond seen from the other atom.
  std::int32_t opposite(std::int32_t shift) const {
    if (shift < imageCount) return imageCount - 1 - shift;
    return shift < imageCount + forcedCount ? shift + forcedCount : shift - forcedCount;
  }
  /// Whether a search image is lexicographically positive: those after the middle (zero) one. Of
  /// the two entries of a bond to an atom's own image, the one under such an image is found first.
  bool positiveImage(std::int32_t shift) const { return shift > (imageCount - 1) / 2; }
  /// Whether edge l comes before edge r in findNeighbourPairs' order of the list of `atom`; both
  /// are entries of that list.
  bool before(std::size_t atom, const Edge& l, const Edge& r) const;
};

/// How buildBondNetwork leaves its lists: in findNeighbourPairs' order, or as the search found
/// them wherever the order can be told apart without sorting (no two atoms joined by more than one
/// bond). The second spares the analyses that read a list's order only here and there its sort.
enum class ListOrder : std::uint8_t { Bonds, AsFound };

/// The bonds of findNeighbourPairs(structure, true, rule.radiusFactor), with the rule's pair
/// cut-offs, on up to `threads` threads. Throws what findNeighbourPairs throws.
/// With a pool, the network's arrays and the search's come from there. With `positions`, the
/// atoms' positions in the network's order are left there when the search had them at hand, and
/// it is left empty otherwise.
BondNetwork buildBondNetwork(const Structure& structure, const BondRule& rule, int threads,
                             ListOrder order = ListOrder::Bonds, BufferPool* pool = nullptr,
                             LargeBuffer<Vec3>* positions = nullptr);

struct SearchPlan;
/// The same with the search planned already: plan is planSearch(structure, true, rule, threads).
BondNetwork buildBondNetwork(const Structure& structure, const BondRule& rule, const SearchPlan& plan,
                             int threads, ListOrder order = ListOrder::Bonds, BufferPool* pool = nullptr,
                             LargeBuffer<Vec3>* positions = nullptr);

/// Throws UsageError when a pair names an atom the structure does not have: pairs handed in from
/// outside are read by index.
void checkPairAtoms(const Structure& structure, const std::vector<NeighbourPair>& pairs);

/// Per-atom lists of given pairs in the same way, numbered as the input; shifts are not kept.
/// Throws as checkPairAtoms does.
BondNetwork bondNetworkOfPairs(const Structure& structure, const std::vector<NeighbourPair>& pairs);

}  // namespace tarvelo::core::detail
