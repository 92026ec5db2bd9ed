/*
 * Keeps per-atom data in step with the atoms while a structure is moved, extended or queried. The
 * setters compare lengths with the current atom count, so the atoms must be in place before their
 * arrays are set; a mismatch leaves the old data as it was. The members are public, so scalar
 * arrays have their length checked again on reading.
 */
#include "tarvelo/structure/structure.hpp"

#include <algorithm>
#include <utility>

namespace tarvelo::core {

Structure::Structure(Structure&& other) noexcept
    : atoms(std::move(other.atoms)),
      cell(std::exchange(other.cell, Cell{})),
      bondOrders(std::move(other.bondOrders)),
      scalarArrays(std::move(other.scalarArrays)),
      vectorArrays(std::move(other.vectorArrays)),
      atomLabels(std::move(other.atomLabels)),
      forcedBonds(std::move(other.forcedBonds)),
      forbiddenBonds(std::move(other.forbiddenBonds)) {
  // A moved-from map is only guaranteed to be valid, not empty, so clearing makes the default
  // state certain.
  other.atoms.clear();
  other.bondOrders.clear();
  other.scalarArrays.clear();
  other.vectorArrays.clear();
  other.atomLabels.clear();
  other.forcedBonds.clear();
  other.forbiddenBonds.clear();
}

Structure& Structure::operator=(Structure&& other) noexcept {
  if (this != &other) {
    // The temporary lets the move constructor reset the source, so that logic exists once.
    Structure moved(std::move(other));
    atoms = std::move(moved.atoms);
    cell = moved.cell;
    bondOrders = std::move(moved.bondOrders);
    scalarArrays = std::move(moved.scalarArrays);
    vectorArrays = std::move(moved.vectorArrays);
    atomLabels = std::move(moved.atomLabels);
    forcedBonds = std::move(moved.forcedBonds);
    forbiddenBonds = std::move(moved.forbiddenBonds);
  }
  return *this;
}

void Structure::addAtom(const Atom& atom) {
  atoms.push_back(atom);
  for (auto& [name, values] : scalarArrays) values.push_back(0.0);
  for (auto& [name, values] : vectorArrays) values.push_back(Vec3{});
  // An empty list means no labels at all. Adding one entry to it would label atom 0 instead of the
  // new atom and break the length rule.
  if (!atomLabels.empty()) atomLabels.emplace_back();
}

void Structure::setScalarArray(const std::string& name, std::vector<double> values) {
  if (values.size() != atoms.size()) return;
  scalarArrays.insert_or_assign(name, std::move(values));
}

void Structure::setVectorArray(const std::string& name, std::vector<Vec3> values) {
  if (values.size() != atoms.size()) return;
  vectorArrays.insert_or_assign(name, std::move(values));
}

std::vector<Vec3> Structure::vectorArray(const std::string& name) const {
  // A vector array hides a scalar array of the same name. Only without one does a scalar such as
  // 0.5 come back as (0, 0, 0.5).
  if (const auto found = vectorArrays.find(name); found != vectorArrays.end()) return found->second;
  const auto scalar = scalarArrays.find(name);
  if (scalar == scalarArrays.end() || scalar->second.size() != atoms.size()) return {};
  std::vector<Vec3> result;
  result.reserve(scalar->second.size());
  for (double value : scalar->second) result.push_back({0.0, 0.0, value});
  return result;
}

bool Structure::hasArray(const std::string& name) const {
  if (vectorArrays.count(name) != 0) return true;
  const auto scalar = scalarArrays.find(name);
  return scalar != scalarArrays.end() && scalar->second.size() == atoms.size();
}

const ResidueInfo& Structure::atomLabel(std::size_t index) const {
  // Static, so the returned reference stays valid after the call.
  static const ResidueInfo defaultLabel;
  return index < atomLabels.size() ? atomLabels[index] : defaultLabel;
}

void Structure::setAtomLabels(std::vector<ResidueInfo> labels) {
  if (labels.size() != atoms.size()) return;
  atomLabels = std::move(labels);
}

// Asking for (5, 2) looks up {2, 5}. A result of 1 does not say that the two atoms are bonded.
std::int32_t Structure::bondOrder(std::int32_t i, std::int32_t j) const {
  const auto found = bondOrders.find(normalizedPair(i, j));
  return found == bondOrders.end() ? 1 : found->second;
}

// Uses the positions as stored, without regard to the cell, so shifting one atom by a lattice
// vector moves the centroid.
Vec3 Structure::centroid() const {
  if (atoms.empty()) return {};
  Vec3 sum;
  for (const Atom& atom : atoms) sum += atom.position;
  return sum / static_cast<double>(atoms.size());
}

double Structure::radiusAbout(const Vec3& point) const {
  double largest = 0.0;
  for (const Atom& atom : atoms) largest = std::max(largest, norm(atom.position - point));
  return largest;
}

}  // namespace tarvelo::core
