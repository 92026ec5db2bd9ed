#pragma once

#include "tarvelo/analysis/detail/large_buffer.hpp"
#include "tarvelo/analysis/lattice_shift.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Intact rings joined into domains through shared atoms, each ring's lattice image tracked so that
/// a domain that meets its own image is noticed.
///
/// Rings are the nodes of a union-find forest; a node keeps the offset of its frame from its
/// parent's. Joining two rings of one tree at an atom whose two images disagree marks the axes on
/// which they differ. These are exactly the axes on which a closed walk through ring bonds has a
/// non-zero net shift, so the marks do not depend on the order in which rings are joined; the
/// forest needs memory for rings, not for ring bonds.
class RingDomainForest {
 public:
  explicit RingDomainForest(std::size_t atomCount) : firstRing_(atomCount, -1) {}

  /// Adds the next ring as node size(). offsets[k] is the image of atoms[k] in the ring's own frame;
  /// offsetOf(node, atom) gives the image of an atom in the frame of an earlier node holding it.
  template <class OffsetOf>
  void addRing(const std::array<std::int32_t, 6>& atoms, const std::array<LatticeShift, 6>& offsets,
               OffsetOf&& offsetOf) {
    const auto node = std::int32_t(nodes_.size());
    nodes_.push_back({node, 1, {}, {false, false, false}});
    for (std::size_t k = 0; k < 6; ++k) {
      std::int32_t& first = firstRing_[std::size_t(atoms[k])];
      if (first == -1)
        first = node;
      else
        join(node, offsets[k], first, offsetOf(first, atoms[k]));
    }
  }

  std::size_t size() const { return nodes_.size(); }
  /// The node that stands for the domain of the node.
  std::int32_t root(std::int32_t node) { return find(node).node; }
  /// Along a, b, c: the domain of this root reaches its own image.
  const std::array<bool, 3>& flags(std::int32_t root) const { return nodes_[std::size_t(root)].flags; }

 private:
  struct Node {
    std::int32_t parent;
    std::int32_t size;          ///< rings below a root, to keep the trees shallow
    LatticeShift toParent;      ///< position in the parent's frame minus position in this frame
    std::array<bool, 3> flags;  ///< meaningful at roots
  };
  struct Placed {
    std::int32_t node;
    LatticeShift offset;  ///< position in the root's frame minus position in the node's frame
  };

  Placed find(std::int32_t node);
  /// The same atom lies at inNode in node's frame and at inOther in other's frame.
  void join(std::int32_t node, const LatticeShift& inNode, std::int32_t other, const LatticeShift& inOther);

  LargeBuffer<std::int32_t> firstRing_;  ///< per atom the first node holding it; -1 = none yet
  LargeBuffer<Node> nodes_;
  std::vector<std::int32_t> path_;  ///< scratch of find
};

}  // namespace tarvelo::core
