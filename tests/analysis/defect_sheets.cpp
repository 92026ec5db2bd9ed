/*
 * Builds periodic graphene sheets with an explicit bond list and edits that list to make defects.
 * A sheet comes from grapheneSheet, is changed by removeAtoms, addBond or rotateBond, and is then
 * settled by relax, which moves positions and leaves the bonds alone. structureOf passes on atoms
 * and cell without the bonds, so a bond search on its result can be compared with the list. Pairs
 * are stored smaller index first because lookups and erasures need the exact pair.
 */
#include "analysis/defect_sheets.hpp"

#include "analysis/fixtures.hpp"

#include <algorithm>
#include <cmath>

namespace tarvelo::test {

using core::Vec3;

namespace {
// Shifts x by whole lengths to the nearest image, within half a length of zero: 9 in a length of
// 10 becomes -1.
double wrap(double x, double length) { return x - length * std::round(x / length); }
std::pair<int, int> ordered(int i, int j) { return {std::min(i, j), std::max(i, j)}; }
}  // namespace

DefectSheet grapheneSheet(int repeatsA, int repeatsB) {
  const core::Structure s = rectangularGraphene(repeatsA, repeatsB, {true, true, false});
  DefectSheet sheet;
  for (const core::Atom& atom : s.atoms) sheet.positions.push_back(atom.position);
  sheet.lengthA = s.cell.a.x;
  sheet.lengthB = s.cell.b.y;
  const int n = static_cast<int>(sheet.positions.size());
  // Bonded atoms lie 1.42 Å apart and second neighbours about 2.46 Å, so 1.6 separates them.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (norm(apart(sheet, i, j)) < 1.6) sheet.bonds.insert({i, j});
  return sheet;
}

Vec3 apart(const DefectSheet& sheet, int i, int j) {
  const Vec3 d = sheet.positions[static_cast<std::size_t>(j)] - sheet.positions[static_cast<std::size_t>(i)];
  return {wrap(d.x, sheet.lengthA), wrap(d.y, sheet.lengthB), d.z};
}

std::vector<int> neighboursOf(const DefectSheet& sheet, int i) {
  std::vector<int> out;
  // The set's order makes the neighbours come out by ascending index.
  for (const auto& [a, b] : sheet.bonds)
    if (a == i || b == i) out.push_back(a == i ? b : a);
  return out;
}

int atomNearest(const DefectSheet& sheet, Vec3 point) {
  int best = 0;
  double bestDistance = 1e300;
  for (std::size_t a = 0; a < sheet.positions.size(); ++a) {
    const Vec3 d = sheet.positions[a] - point;
    // Distance is measured in the plane only; on a tie the lower index stays.
    const double r = std::hypot(wrap(d.x, sheet.lengthA), wrap(d.y, sheet.lengthB));
    if (r < bestDistance) {
      bestDistance = r;
      best = static_cast<int>(a);
    }
  }
  return best;
}

std::vector<int> removeAtoms(DefectSheet& sheet, std::vector<int> atoms) {
  // binary_search below needs sorted input; repeated indices do no harm.
  std::sort(atoms.begin(), atoms.end());
  std::vector<int> index(sheet.positions.size(), -1);
  std::vector<Vec3> kept;
  for (std::size_t a = 0; a < sheet.positions.size(); ++a)
    if (!std::binary_search(atoms.begin(), atoms.end(), static_cast<int>(a))) {
      // Removing atom 1 of four gives the index {0, -1, 1, 2}.
      index[a] = static_cast<int>(kept.size());
      kept.push_back(sheet.positions[a]);
    }
  std::set<std::pair<int, int>> bonds;
  for (const auto& [i, j] : sheet.bonds)
    if (index[static_cast<std::size_t>(i)] >= 0 && index[static_cast<std::size_t>(j)] >= 0)
      bonds.insert(ordered(index[static_cast<std::size_t>(i)], index[static_cast<std::size_t>(j)]));
  sheet.positions = std::move(kept);
  sheet.bonds = std::move(bonds);
  return index;
}

void rotateBond(DefectSheet& sheet, int i, int j) {
  const Vec3 d = apart(sheet, i, j);
  const Vec3 middle = sheet.positions[static_cast<std::size_t>(i)] + d * 0.5;
  // Half the bond, turned 90° anticlockwise in the plane.
  const Vec3 turned{-d.y / 2, d.x / 2, 0};
  sheet.positions[static_cast<std::size_t>(i)] = middle - turned;
  sheet.positions[static_cast<std::size_t>(j)] = middle + turned;
  std::vector<int> outer;
  for (const int end : {i, j})
    for (const int k : neighboursOf(sheet, end))
      if (k != i && k != j) {
        // neighboursOf returned its own list, so erasing bonds here does not disturb the loop.
        outer.push_back(k);
        sheet.bonds.erase(ordered(end, k));
      }
  // Distances are taken after the turn; the bond i-j itself was never cut.
  for (const int k : outer) {
    const bool nearerI = norm(apart(sheet, i, k)) < norm(apart(sheet, j, k));
    sheet.bonds.insert(ordered(nearerI ? i : j, k));
  }
}

void addBond(DefectSheet& sheet, int i, int j) { sheet.bonds.insert(ordered(i, j)); }

void relax(DefectSheet& sheet) {
  const int n = static_cast<int>(sheet.positions.size());
  constexpr double apartAtLeast = 2.3;
  // Atoms move a fraction of an ångström: the pairs that can come near are those near already.
  std::vector<std::pair<int, int>> near;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (sheet.bonds.count({i, j}) || norm(apart(sheet, i, j)) < 3.5) near.push_back({i, j});
  for (int step = 0; step < 3000; ++step) {
    // Forces are summed from the positions at the start of the step, before any atom moves.
    std::vector<Vec3> force(sheet.positions.size());
    for (const auto& [i, j] : near) {
      const bool bonded = sheet.bonds.count({i, j}) > 0;
      const Vec3 d = apart(sheet, i, j);
      const double r = norm(d);
      if (!bonded && r >= apartAtLeast) continue;
      // Positive pulls together, negative pushes apart: a bond stretched to 2.46 Å gives a pull of
      // 1.04, which moves each end 0.104 Å in this step.
      const Vec3 f = d * ((r - (bonded ? bondLength : apartAtLeast)) / r);
      force[static_cast<std::size_t>(i)] += f;
      force[static_cast<std::size_t>(j)] -= f;
    }
    for (std::size_t a = 0; a < sheet.positions.size(); ++a) sheet.positions[a] += force[a] * 0.1;
  }
}

core::Structure structureOf(const DefectSheet& sheet) {
  core::Structure s;
  for (const Vec3& p : sheet.positions) s.addAtom({6, p});
  s.cell.a = {sheet.lengthA, 0, 0};
  s.cell.b = {0, sheet.lengthB, 0};
  s.cell.c = {0, 0, 20.0};
  s.cell.pbc = {true, true, false};
  return s;
}

}  // namespace tarvelo::test
