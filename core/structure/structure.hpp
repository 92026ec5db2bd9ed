#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/atom.hpp"
#include "tarvelo/structure/atom_pair.hpp"
#include "tarvelo/structure/cell.hpp"
#include "tarvelo/structure/residue_info.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvelo::core {

/// An atomic structure: atoms, optional cell, named per-atom data, residue labels and bond overrides.
///
/// Every per-atom array has exactly one entry per atom; setters that would break this do nothing,
/// and every edit that moves atoms moves all per-atom data with them.
struct TARVELO_CORE_EXPORT Structure {
  std::vector<Atom> atoms;  ///< an atom's index is its identity everywhere below
  Cell cell;                ///< one without volume (all zero, flat) = no cell
  std::map<AtomPair, std::int32_t> bondOrders;              ///< absent pair = order 1; stored 2..4
  std::map<std::string, std::vector<double>> scalarArrays;  ///< one value per atom
  std::map<std::string, std::vector<Vec3>> vectorArrays;    ///< one vector per atom
  std::vector<ResidueInfo> atomLabels;                      ///< empty, or one label per atom
  std::vector<AtomPair> forcedBonds;                        ///< always bonded; insertion order, no duplicates
  std::vector<AtomPair> forbiddenBonds;                     ///< never bonded; insertion order, no duplicates

  /// No atoms, no cell.
  Structure() = default;
  /// A deep copy.
  Structure(const Structure&) = default;
  /// A deep copy.
  Structure& operator=(const Structure&) = default;
  /// Moving leaves the source as a default-constructed structure.
  Structure(Structure&& other) noexcept;
  /// Moving leaves the source as a default-constructed structure.
  Structure& operator=(Structure&& other) noexcept;

  /// Appends the atom and a zero entry (or default label) to every per-atom member.
  void addAtom(const Atom& atom);

  /// Stores the array under the name unless its length differs from the atom count.
  void setScalarArray(const std::string& name, std::vector<double> values);
  /// Stores the array under the name unless its length differs from the atom count.
  void setVectorArray(const std::string& name, std::vector<Vec3> values);
  /// A copy of the vector array, or a scalar array read as z components, or empty.
  std::vector<Vec3> vectorArray(const std::string& name) const;
  /// True for a vector array of the name, or a scalar array of one value per atom.
  bool hasArray(const std::string& name) const;

  /// The label of the atom, or a shared default label when there is none.
  const ResidueInfo& atomLabel(std::size_t index) const;
  /// Accepted only with one label per atom.
  void setAtomLabels(std::vector<ResidueInfo> labels);

  /// Stored order of the pair in either index order; 1 when none is stored.
  std::int32_t bondOrder(std::int32_t i, std::int32_t j) const;

  /// Unweighted mean of the positions; (0, 0, 0) without atoms.
  Vec3 centroid() const;
  /// Largest distance from the point to an atom; 0 without atoms.
  double radiusAbout(const Vec3& point) const;

  // Edits that move indices or steer bond detection (structure_edits.cpp).
  // Bad arguments make each a no-op.
  /// Removes the atom with its per-atom data; bond orders and overrides that name it go, higher
  /// indices in the others move down by one.
  void removeAtom(std::size_t index);
  /// Puts old atom order[i] at position i; order must be a permutation of all atoms.
  void reorderAtoms(const std::vector<std::size_t>& order);
  /// Removes atoms, cell and per-atom data; bond orders and overrides stay.
  void clear();
  /// Orders above 1 are stored clamped to 4; 1 or less erases the entry.
  void setBondOrder(std::int32_t i, std::int32_t j, std::int32_t order);
  /// Bonds the pair whatever its distance, replacing a ban on it; both must be atoms, i ≠ j.
  void forceBond(std::int32_t i, std::int32_t j);
  /// Never bonds the pair, replacing a forced bond on it; i ≠ j.
  void forbidBond(std::int32_t i, std::int32_t j);
  /// Returns the pair to automatic detection; its bond order stays.
  void resetBond(std::int32_t i, std::int32_t j);
  /// Returns every pair to automatic detection; bond orders stay.
  void clearBondOverrides();
};

/// Frames in file order.
using Trajectory = std::vector<Structure>;

}  // namespace tarvelo::core
