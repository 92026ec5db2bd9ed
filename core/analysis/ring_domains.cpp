/*
 * Keeps a union-find forest whose links also carry lattice shifts, so joining two nodes either
 * merges their trees or, within one tree, shows along which axes it meets its own image.
 */
#include "tarvelo/analysis/detail/ring_domains.hpp"

namespace tarvelo::core {

RingDomainForest::Placed RingDomainForest::find(std::int32_t node) {
  path_.clear();
  std::int32_t top = node;
  while (nodes_[std::size_t(top)].parent != top) {
    path_.push_back(top);
    top = nodes_[std::size_t(top)].parent;
  }
  // Point every node of the path straight at the root, nearest the root first.
  LatticeShift offset{};
  // With shifts of 1 from the node to its parent and 2 from there to the root, the parent keeps 2
  // and the node gets 3.
  for (std::size_t k = path_.size(); k-- > 0;) {
    Node& n = nodes_[std::size_t(path_[k])];
    offset = offset + n.toParent;
    n.toParent = offset;
    n.parent = top;
  }
  return {top, node == top ? LatticeShift{} : nodes_[std::size_t(node)].toParent};
}

void RingDomainForest::join(std::int32_t node, const LatticeShift& inNode, std::int32_t other,
                            const LatticeShift& inOther) {
  const Placed a = find(node);
  const Placed b = find(other);
  const LatticeShift atA = inNode + a.offset;   // the atom in the frame of a's root
  const LatticeShift atB = inOther + b.offset;  // and of b's root
  if (a.node == b.node) {
    std::array<bool, 3>& flags = nodes_[std::size_t(a.node)].flags;
    flags[0] = flags[0] || atA.na != atB.na;
    flags[1] = flags[1] || atA.nb != atB.nb;
    flags[2] = flags[2] || atA.nc != atB.nc;
    return;
  }
  Node& ra = nodes_[std::size_t(a.node)];
  Node& rb = nodes_[std::size_t(b.node)];
  Node& lower = ra.size < rb.size ? ra : rb;
  Node& upper = ra.size < rb.size ? rb : ra;
  lower.parent = ra.size < rb.size ? b.node : a.node;
  // Makes both roots agree on the shared atom: if a's root goes below, atA.na = 1 and atB.na = 3
  // give 2.
  lower.toParent = ra.size < rb.size ? atB + -atA : atA + -atB;
  upper.size += lower.size;
  // Later joins read and set flags at the root alone, so the lower root's must move up.
  for (std::size_t k = 0; k < 3; ++k) upper.flags[k] = upper.flags[k] || lower.flags[k];
}

}  // namespace tarvelo::core
