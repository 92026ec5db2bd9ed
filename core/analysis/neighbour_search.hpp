#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// One bond: atom i to the image of atom j shifted by translation.
struct NeighbourPair {
  std::int32_t i = 0;  ///< for pairs found by distance, i <= j
  std::int32_t j = 0;  ///< the other atom, whose image is bonded
  Vec3 translation;            ///< Å, added to position(j); an integer combination of a, b, c
  std::int32_t bondOrder = 1;  ///< the structure's bondOrder(i, j)
};

/// One periodic image: translation = na·a + nb·b + nc·c.
struct ImageShift {
  Vec3 translation;  ///< Å
  std::int32_t na = 0;  ///< cells along a
  std::int32_t nb = 0;  ///< cells along b
  std::int32_t nc = 0;  ///< cells along c
};

/// Bonded pairs: 0.4 Å < distance < (r_i + r_j)·radiusFactor over all periodic images, then one
/// pair per valid forced bond (both atoms in the frame); forbidden bonds never appear. With
/// searchByDistance false only the forced bonds are listed.
///
/// The pairs found by distance come in the order of a linked-cell search (atom i ascending, then
/// image, then bin z, y, x, then atom j descending); the forced bonds follow in stored order.
/// Throws std::runtime_error for frames on which no bond search makes sense: non-finite or absurdly
/// large coordinates or cell vectors, a periodic cell too thin for its images to be listed, atoms
/// packed so densely that the search would not end, or a negative or non-finite radiusFactor.
TARVELO_CORE_EXPORT std::vector<NeighbourPair> findNeighbourPairs(const Structure& structure,
                                                                  bool searchByDistance, double radiusFactor);

}  // namespace tarvelo::core
