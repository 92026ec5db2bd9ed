#pragma once

#include "tarvelo/structure/structure.hpp"

#include <set>
#include <utility>
#include <vector>

namespace tarvelo::test {

/// A periodic carbon sheet in z = 0 with its bonds written out, so that defects can be made by
/// editing the bonds and then relaxing the positions to them.
struct DefectSheet {
  std::vector<core::Vec3> positions;
  double lengthA = 0.0, lengthB = 0.0;   ///< the rectangular cell along x and y, Å
  std::set<std::pair<int, int>> bonds;   ///< smaller index first
};

/// Rectangular graphene (see rectangularGraphene), periodic along x and y.
DefectSheet grapheneSheet(int repeatsA, int repeatsB);
/// The nearest images: j's position less i's.
core::Vec3 apart(const DefectSheet& sheet, int i, int j);
/// The neighbours of atom i.
std::vector<int> neighboursOf(const DefectSheet& sheet, int i);
/// The atom nearest to the point.
int atomNearest(const DefectSheet& sheet, core::Vec3 point);
/// Removes the atoms and their bonds; the others keep their order. Returns each old index's new
/// one, -1 for those removed.
std::vector<int> removeAtoms(DefectSheet& sheet, std::vector<int> atoms);
/// Turns the bond by 90° about its middle: each end keeps one of its neighbours and takes one of
/// the other end's, whichever are nearest after the turn.
void rotateBond(DefectSheet& sheet, int i, int j);
void addBond(DefectSheet& sheet, int i, int j);
/// Moves the atoms until bonds are about 1.42 Å and atoms that are not bonded at least 2.3 Å
/// apart: a spring model, enough for a bond search to find exactly the written bonds.
void relax(DefectSheet& sheet);
core::Structure structureOf(const DefectSheet& sheet);

}  // namespace tarvelo::test
