#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/atom_pair.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core {

/// Index of the free sites of a substrate for callers that place and remove groups one at a time:
/// free basal carbons, free edge carbons and basal bonds with both carbons free, each updated in
/// constant time per affected site. Built from the bonded lists and edge flags of SubstrateSites.
struct TARVELO_CORE_EXPORT FreeSitePool {
  std::vector<std::int32_t> owner;                ///< per atom: −1 = free, else the value given to occupy
  std::vector<std::uint8_t> isEdge;               ///< per atom: 1 = edge carbon, 0 = basal
  std::vector<std::vector<std::int32_t>> bonded;  ///< per atom: bonded atoms as given
  std::vector<AtomPair> bonds;                    ///< basal bonds, first < second; position = bond index
  std::vector<std::vector<std::int32_t>> incidentBonds;  ///< per atom: indices into bonds
  std::vector<std::int32_t> freeBasal;                   ///< free basal carbons, unordered
  std::vector<std::int32_t> freeEdge;                    ///< free edge carbons, unordered
  std::vector<std::int32_t> freePosition;      ///< per atom: position in freeBasal/freeEdge, −1 = occupied
  std::vector<AtomPair> freeBonds;             ///< bonds with both carbons free, unordered
  std::vector<std::int32_t> freeBondPosition;  ///< per bond: position in freeBonds, −1 = absent

  /// A pool of no atoms.
  FreeSitePool() = default;
  /// All atoms start free. Any nonzero edge flag counts as 1; missing flags count as 0. Throws for a
  /// neighbour index outside the atoms or listed twice for one atom (std::runtime_error).
  FreeSitePool(const std::vector<std::vector<std::int32_t>>& bondedAtoms,
               const std::vector<std::uint8_t>& edgeFlags);

  /// Marks a free atom as owned by value (not −1, which marks a free atom); an occupied atom keeps
  /// its owner. Its basal bonds leave freeBonds. Throws std::runtime_error for an atom outside the
  /// pool and for the value −1.
  void occupy(std::int32_t atom, std::int32_t value);
  /// occupy(a, value), then occupy(b, value).
  void occupyPair(std::int32_t a, std::int32_t b, std::int32_t value);
  /// Frees an occupied atom and restores those of its bonds whose other carbon is free; a free atom
  /// stays as it is. Throws std::runtime_error for an atom outside the pool.
  void release(std::int32_t atom);
  /// release(a), then release(b).
  void releasePair(std::int32_t a, std::int32_t b);
  /// Puts the bond back into freeBonds if both its carbons are free. Throws std::runtime_error for a
  /// bond index outside bonds.
  void restoreFreeBond(std::int32_t bond);
  /// Takes the bond out of freeBonds, whatever its carbons. Throws std::runtime_error for a bond
  /// index outside bonds.
  void dropFreeBond(std::int32_t bond);
  /// False for indices outside the atoms.
  bool isBonded(std::int32_t a, std::int32_t b) const;
  /// Checks every invariant of the free lists and their positions.
  bool isConsistent() const;
};

}  // namespace tarvelo::core
