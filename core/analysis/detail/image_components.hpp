#pragma once

#include "tarvelo/analysis/detail/large_buffer.hpp"
#include "tarvelo/analysis/lattice_shift.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Connected components of atoms joined by bonds that reach given lattice images, each atom's image
/// tracked so that a component that meets its own image is noticed: the ring domains (atoms joined
/// by the bonds of intact rings) and the sp2 clusters (sp2 carbons joined by their bonds).
///
/// A union-find forest over atoms; a node keeps its position in its parent's frame. A bond between
/// two atoms of one tree whose images disagree marks the axes on which they differ. These are
/// exactly the axes on which some closed walk through the bonds has a non-zero net shift, so the
/// marks do not depend on the order in which bonds are joined.
class ImageComponents {
 public:
  explicit ImageComponents(std::size_t atomCount);

  /// Atom a is bonded to the image of atom b translated by shift.
  void join(std::int32_t a, std::int32_t b, const LatticeShift& shift);

  /// The atom that stands for the component of the atom.
  std::int32_t root(std::int32_t atom) { return find(atom).node; }
  /// Along a, b, c: the component of this root reaches its own image.
  std::array<bool, 3> flags(std::int32_t root) const;

 private:
  struct Node {
    LatticeShift toParent;  ///< the atom's position in its parent's frame
    std::int32_t parent;
    std::uint8_t rank;   ///< bounds the height of a root's tree
    std::uint8_t flags;  ///< bits of a, b, c; meaningful at roots
  };
  struct Placed {
    std::int32_t node;
    LatticeShift offset;  ///< the atom's position in the root's frame
  };

  Placed find(std::int32_t atom);

  LargeBuffer<Node> nodes_;
  std::vector<std::int32_t> path_;  ///< scratch of find
};

}  // namespace tarvelo::core
