#include "tarvelo/analysis/detail/image_components.hpp"

#include <algorithm>
#include <limits>

namespace tarvelo::core::detail {

namespace {

// A root's state: its rank in the low five bits, the axes its component reaches in the top three.
constexpr std::uint8_t rankBits = 0x1f;
constexpr std::uint8_t reachesA = 0x20, reachesB = 0x40, reachesC = 0x80;

template <class Shift>
Shift plus(const Shift& l, const Shift& r) {
  return {l.na + r.na, l.nb + r.nb, l.nc + r.nc};
}
template <class Shift>
Shift minus(const Shift& l, const Shift& r) {
  return {l.na - r.na, l.nb - r.nb, l.nc - r.nc};
}

}  // namespace

template <class Offset>
ImageComponents<Offset>::ImageComponents(std::size_t atomCount, int threads, BufferPool* pool)
    : nodes_(atomCount, pool), rootState_(atomCount, pool) {
  // Filled on the threads that will use the nodes, so the pages are cleared side by side.
  forEachChunk(atomCount, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      nodes_[a] = {{}, static_cast<std::int32_t>(a)};
      rootState_[a] = 0;
    }
  });
}

template <class Offset>
typename ImageComponents<Offset>::Placed ImageComponents<Offset>::find(std::int32_t atom) {
  std::int32_t top = atom;
  Shift offset{};
  while (nodes_[static_cast<std::size_t>(top)].parent != top) {
    offset = plus(offset, nodes_[static_cast<std::size_t>(top)].toParent);
    top = nodes_[static_cast<std::size_t>(top)].parent;
  }
  // Point every node of the path straight at the root; no scratch, so threads can share the forest.
  Shift remaining = offset;
  for (std::int32_t node = atom; node != top;) {
    Node& n = nodes_[static_cast<std::size_t>(node)];
    const std::int32_t next = n.parent;
    const Shift step = n.toParent;
    n.parent = top;
    n.toParent = remaining;
    remaining = minus(remaining, step);
    node = next;
  }
  return {top, offset};
}

template <class Offset>
void ImageComponents<Offset>::join(std::int32_t a, std::int32_t b, const LatticeShift& shift) {
  const Placed pa = find(a);
  const Placed pb = find(b);
  // b where the bond puts it, in a's root frame
  const Shift bFromA =
      plus(pa.offset, Shift{static_cast<Offset>(shift.na), static_cast<Offset>(shift.nb),
                            static_cast<Offset>(shift.nc)});
  std::uint8_t& stateA = rootState_[static_cast<std::size_t>(pa.node)];
  if (pa.node == pb.node) {
    if (bFromA.na != pb.offset.na) stateA |= reachesA;
    if (bFromA.nb != pb.offset.nb) stateA |= reachesB;
    if (bFromA.nc != pb.offset.nc) stateA |= reachesC;
    return;
  }
  std::uint8_t& stateB = rootState_[static_cast<std::size_t>(pb.node)];
  const std::uint8_t rankA = stateA & rankBits, rankB = stateB & rankBits;
  if (rankA < rankB) {
    // a's root goes under b's: a sits at bFromA - pb.offset relative to b's frame, shifted back.
    Node& ra = nodes_[static_cast<std::size_t>(pa.node)];
    ra.parent = pb.node;
    ra.toParent = minus(pb.offset, bFromA);
    stateB |= stateA & ~rankBits;
  } else {
    Node& rb = nodes_[static_cast<std::size_t>(pb.node)];
    rb.parent = pa.node;
    rb.toParent = minus(bFromA, pb.offset);
    stateA |= stateB & ~rankBits;
    // A rank of r needs 2^r atoms, so five bits hold every rank an int32 index allows.
    if (rankA == rankB) ++stateA;
  }
}

template <class Offset>
std::array<bool, 3> ImageComponents<Offset>::flags(std::int32_t root) const {
  const std::uint8_t f = rootState_[static_cast<std::size_t>(root)];
  return {(f & reachesA) != 0, (f & reachesB) != 0, (f & reachesC) != 0};
}

template class ImageComponents<std::int32_t>;
template class ImageComponents<std::int64_t>;

bool compactOffsetsFit(const BondNetwork& network) {
  // Positions are net shifts of paths of at most atomCount bonds.
  std::int64_t largest = 0;
  for (const LatticeShift& s : network.shifts)
    for (const std::int64_t v : {s.na, s.nb, s.nc}) {
      if (v == std::numeric_limits<std::int64_t>::min()) return false;
      largest = std::max(largest, v < 0 ? -v : v);
    }
  const auto limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max());
  const auto atoms = static_cast<std::int64_t>(network.size());
  return largest == 0 || atoms <= limit / largest;
}

}  // namespace tarvelo::core::detail
