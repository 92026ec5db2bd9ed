/*
 * Keeps unordered lists of free edge carbons, free basal carbons and basal bonds with two free
 * ends, so a caller can take and give back sites without rescanning the substrate. The constructor
 * checks the neighbour lists, numbers the bonds and fills the lists; occupy and release then
 * change an atom's owner and pass its bonds to dropFreeBond and restoreFreeBond. The position
 * vectors tie atoms and bonds to their list slots and must change together with the lists.
 * isConsistent tests that agreement from scratch.
 */
#include "tarvelo/grapheneoxide/free_site_pool.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <algorithm>
#include <string>

namespace tarvelo::core {
namespace {

using detail::fail;

// Out-of-range indices would write outside the pool's vectors, so they are refused.
void checkAtom(const FreeSitePool& pool, std::int32_t atom) {
  if (atom < 0 || static_cast<std::size_t>(atom) >= pool.owner.size()) {
    fail("The atom index " + std::to_string(atom) + " is outside the free-site pool of " +
         std::to_string(pool.owner.size()) + " atoms.");
  }
}

void checkBond(const FreeSitePool& pool, std::int32_t bond) {
  if (bond < 0 || static_cast<std::size_t>(bond) >= pool.bonds.size()) {
    fail("The bond index " + std::to_string(bond) + " is outside the free-site pool of " +
         std::to_string(pool.bonds.size()) + " basal bonds.");
  }
}

}  // namespace

FreeSitePool::FreeSitePool(const std::vector<std::vector<std::int32_t>>& bondedAtoms,
                           const std::vector<std::uint8_t>& edgeFlags)
    : bonded(bondedAtoms) {
  const std::size_t n = bonded.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::int32_t> sorted = bonded[i];
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      if (sorted[k] < 0 || static_cast<std::size_t>(sorted[k]) >= n) {
        fail("Atom " + std::to_string(i) + " lists the neighbour " + std::to_string(sorted[k]) +
             ", which is not one of the " + std::to_string(n) + " atoms.");
      }
      // Sorting puts repeated neighbours side by side. A repeat would record one pair as two
      // bonds, and dropFreeBond, which finds a moved bond by comparing pairs, could then update
      // the wrong position.
      if (k > 0 && sorted[k] == sorted[k - 1]) {
        fail("Atom " + std::to_string(i) + " lists the neighbour " + std::to_string(sorted[k]) + " twice.");
      }
    }
  }
  owner.assign(n, -1);
  isEdge.assign(n, 0);
  for (std::size_t i = 0; i < n && i < edgeFlags.size(); ++i) isEdge[i] = edgeFlags[i] != 0 ? 1 : 0;
  freePosition.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::int32_t>& list = isEdge[i] != 0 ? freeEdge : freeBasal;
    freePosition[i] = static_cast<std::int32_t>(list.size());
    list.push_back(static_cast<std::int32_t>(i));
  }
  incidentBonds.assign(n, {});
  for (std::size_t i = 0; i < n; ++i) {
    if (isEdge[i] != 0) continue;
    const auto self = static_cast<std::int32_t>(i);
    for (const std::int32_t j : bonded[i]) {
      // A bond listed by both atoms is recorded once, from its lower-numbered end: with 3 and 5
      // listing each other, atom 3 adds {3, 5} and atom 5 skips it. The test also leaves out an
      // atom listed as its own neighbour and bonds that touch an edge carbon.
      if (self >= j || isEdge[static_cast<std::size_t>(j)] != 0) continue;
      const auto index = static_cast<std::int32_t>(bonds.size());
      bonds.push_back({self, j});
      incidentBonds[i].push_back(index);
      incidentBonds[static_cast<std::size_t>(j)].push_back(index);
    }
  }
  freeBondPosition.assign(bonds.size(), -1);
  for (std::size_t k = 0; k < bonds.size(); ++k) {
    freeBondPosition[k] = static_cast<std::int32_t>(freeBonds.size());
    freeBonds.push_back(bonds[k]);
  }
}

void FreeSitePool::occupy(std::int32_t atom, std::int32_t value) {
  checkAtom(*this, atom);
  if (value == -1) fail("An atom cannot be occupied with the owner value -1, which marks a free atom.");
  const auto a = static_cast<std::size_t>(atom);
  if (owner[a] != -1) return;
  owner[a] = value;
  std::vector<std::int32_t>& list = isEdge[a] != 0 ? freeEdge : freeBasal;
  const auto position = static_cast<std::size_t>(freePosition[a]);
  // The last atom fills the gap, so nothing is shifted but the order changes. In {4, 7, 9}, taking
  // 4 gives {9, 7} and moves atom 9 to position 0. If the atom is itself last, it is written onto
  // its own slot, which is why its position becomes -1 only afterwards.
  const std::int32_t last = list.back();
  list[position] = last;
  freePosition[static_cast<std::size_t>(last)] = static_cast<std::int32_t>(position);
  list.pop_back();
  freePosition[a] = -1;
  for (const std::int32_t bond : incidentBonds[a]) dropFreeBond(bond);
}

void FreeSitePool::occupyPair(std::int32_t a, std::int32_t b, std::int32_t value) {
  occupy(a, value);
  occupy(b, value);
}

void FreeSitePool::release(std::int32_t atom) {
  checkAtom(*this, atom);
  const auto a = static_cast<std::size_t>(atom);
  if (owner[a] == -1) return;
  // The owner must be cleared before the bonds are visited, because restoreFreeBond reads it to
  // decide whether both ends are free.
  owner[a] = -1;
  std::vector<std::int32_t>& list = isEdge[a] != 0 ? freeEdge : freeBasal;
  freePosition[a] = static_cast<std::int32_t>(list.size());
  list.push_back(atom);
  for (const std::int32_t bond : incidentBonds[a]) restoreFreeBond(bond);
}

void FreeSitePool::releasePair(std::int32_t a, std::int32_t b) {
  release(a);
  release(b);
}

void FreeSitePool::restoreFreeBond(std::int32_t bond) {
  checkBond(*this, bond);
  const auto k = static_cast<std::size_t>(bond);
  if (freeBondPosition[k] >= 0) return;
  const AtomPair pair = bonds[k];
  if (owner[static_cast<std::size_t>(pair.first)] != -1 || owner[static_cast<std::size_t>(pair.second)] != -1)
    return;
  freeBondPosition[k] = static_cast<std::int32_t>(freeBonds.size());
  freeBonds.push_back(pair);
}

void FreeSitePool::dropFreeBond(std::int32_t bond) {
  checkBond(*this, bond);
  const auto k = static_cast<std::size_t>(bond);
  if (freeBondPosition[k] < 0) return;
  const std::int32_t position = freeBondPosition[k];
  const AtomPair moved = freeBonds.back();
  freeBonds[static_cast<std::size_t>(position)] = moved;
  // freeBonds holds atom pairs, not bond indices, so the index of the moved bond is looked up
  // among the bonds of its first atom. The search is bounded by that atom's bond count.
  for (const std::int32_t j : incidentBonds[static_cast<std::size_t>(moved.first)]) {
    if (bonds[static_cast<std::size_t>(j)] == moved) {
      freeBondPosition[static_cast<std::size_t>(j)] = position;
      break;
    }
  }
  freeBonds.pop_back();
  // Set after the search, because the dropped bond may itself be the last entry, and the loop has
  // then just written its old position back.
  freeBondPosition[k] = -1;
}

bool FreeSitePool::isBonded(std::int32_t a, std::int32_t b) const {
  const auto n = bonded.size();
  if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= n || static_cast<std::size_t>(b) >= n) return false;
  // Searches only the list of a, so the answer is symmetric only if the input lists name each bond
  // from both sides.
  const auto& neighbours = bonded[static_cast<std::size_t>(a)];
  return std::find(neighbours.begin(), neighbours.end(), b) != neighbours.end();
}

bool FreeSitePool::isConsistent() const {
  const std::size_t n = owner.size();
  if (isEdge.size() != n || freePosition.size() != n || incidentBonds.size() != n ||
      freeBondPosition.size() != bonds.size()) {
    return false;
  }
  // Each listed atom must be free, of the list's class and recorded at that very slot. The counts
  // then show that every free atom is listed exactly once and no occupied one at all.
  std::vector<std::int32_t> atomCount(n, 0);
  const auto checkList = [&](const std::vector<std::int32_t>& list, std::uint8_t edge) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::int32_t x = list[i];
      if (x < 0 || static_cast<std::size_t>(x) >= n) return false;
      const auto a = static_cast<std::size_t>(x);
      if (owner[a] != -1 || isEdge[a] != edge || freePosition[a] != static_cast<std::int32_t>(i))
        return false;
      ++atomCount[a];
    }
    return true;
  };
  if (!checkList(freeBasal, 0) || !checkList(freeEdge, 1)) return false;
  for (std::size_t a = 0; a < n; ++a) {
    if ((atomCount[a] == 1) != (owner[a] == -1)) return false;
  }
  std::vector<std::int32_t> bondCount(bonds.size(), 0);
  for (std::size_t i = 0; i < freeBonds.size(); ++i) {
    const AtomPair pair = freeBonds[i];
    if (pair.first < 0 || pair.second < 0 || static_cast<std::size_t>(pair.first) >= n ||
        static_cast<std::size_t>(pair.second) >= n) {
      return false;
    }
    if (owner[static_cast<std::size_t>(pair.first)] != -1 ||
        owner[static_cast<std::size_t>(pair.second)] != -1)
      return false;
    const auto& incident = incidentBonds[static_cast<std::size_t>(pair.first)];
    const auto found = std::find_if(incident.begin(), incident.end(), [&](std::int32_t j) {
      return bonds[static_cast<std::size_t>(j)] == pair;
    });
    if (found == incident.end() ||
        freeBondPosition[static_cast<std::size_t>(*found)] != static_cast<std::int32_t>(i)) {
      return false;
    }
    ++bondCount[static_cast<std::size_t>(*found)];
  }
  for (std::size_t k = 0; k < bonds.size(); ++k) {
    // Checking from the bond side catches a bond with two free ends that is absent from freeBonds,
    // which the walk over the list cannot see.
    const bool bothFree = owner[static_cast<std::size_t>(bonds[k].first)] == -1 &&
                          owner[static_cast<std::size_t>(bonds[k].second)] == -1;
    if ((bondCount[k] == 1) != bothFree) return false;
  }
  return true;
}

}  // namespace tarvelo::core
