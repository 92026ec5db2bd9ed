#include "tarvelo/analysis/detail/image_components.hpp"

namespace tarvelo::core {

ImageComponents::ImageComponents(std::size_t atomCount, int threads) : nodes_(atomCount) {
  // Filled on the threads that will use the nodes, so the pages are cleared side by side.
  forEachChunk(atomCount, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) nodes_[a] = {{}, static_cast<std::int32_t>(a), 0, 0};
  });
}

ImageComponents::Placed ImageComponents::find(std::int32_t atom) {
  std::int32_t top = atom;
  LatticeShift offset{};
  while (nodes_[static_cast<std::size_t>(top)].parent != top) {
    offset = offset + nodes_[static_cast<std::size_t>(top)].toParent;
    top = nodes_[static_cast<std::size_t>(top)].parent;
  }
  // Point every node of the path straight at the root; no scratch, so threads can share the forest.
  LatticeShift remaining = offset;
  for (std::int32_t node = atom; node != top;) {
    Node& n = nodes_[static_cast<std::size_t>(node)];
    const std::int32_t next = n.parent;
    const LatticeShift step = n.toParent;
    n.parent = top;
    n.toParent = remaining;
    remaining = remaining + -step;
    node = next;
  }
  return {top, offset};
}

void ImageComponents::join(std::int32_t a, std::int32_t b, const LatticeShift& shift) {
  const Placed pa = find(a);
  const Placed pb = find(b);
  const LatticeShift bFromA = pa.offset + shift;  // b where the bond puts it, in a's root frame
  if (pa.node == pb.node) {
    Node& root = nodes_[static_cast<std::size_t>(pa.node)];
    if (bFromA.na != pb.offset.na) root.flags |= 1;
    if (bFromA.nb != pb.offset.nb) root.flags |= 2;
    if (bFromA.nc != pb.offset.nc) root.flags |= 4;
    return;
  }
  Node& ra = nodes_[static_cast<std::size_t>(pa.node)];
  Node& rb = nodes_[static_cast<std::size_t>(pb.node)];
  if (ra.rank < rb.rank) {
    // a's root goes under b's: a sits at bFromA - pb.offset relative to b's frame, shifted back.
    ra.parent = pb.node;
    ra.toParent = pb.offset + -bFromA;
    rb.flags |= ra.flags;
  } else {
    rb.parent = pa.node;
    rb.toParent = bFromA + -pb.offset;
    ra.flags |= rb.flags;
    if (ra.rank == rb.rank) ++ra.rank;
  }
}

std::array<bool, 3> ImageComponents::flags(std::int32_t root) const {
  const std::uint8_t f = nodes_[static_cast<std::size_t>(root)].flags;
  return {(f & 1) != 0, (f & 2) != 0, (f & 4) != 0};
}

}  // namespace tarvelo::core
