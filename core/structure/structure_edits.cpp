/*
 * Edits atom indices and bond overrides while keeping everything that refers to an atom in step.
 * removeAtom and reorderAtoms change the per-atom arrays first, then renumber the pairs in both
 * override lists and in the bond orders. The bond methods build their pairs with normalizedPair,
 * so plain equality finds a pair given in either order. Forcing a bond takes it off the forbidden
 * list and the reverse, so these calls never leave a pair in both.
 */
#include "tarvelo/structure/structure.hpp"

#include <algorithm>
#include <utility>

namespace tarvelo::core {
namespace {

template <typename T>
void eraseAt(std::vector<T>& values, std::size_t index) {
  // The length test lets the same call serve atomLabels when it is empty.
  if (values.size() > index) values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
}

template <typename T>
void permute(std::vector<T>& values, const std::vector<std::size_t>& order) {
  if (values.size() != order.size()) return;
  std::vector<T> permuted;
  permuted.reserve(values.size());
  // Each value is moved out of its old place, so an index that occurred twice would read an
  // already moved-from value.
  for (std::size_t source : order) permuted.push_back(std::move(values[source]));
  values = std::move(permuted);
}

void erasePair(std::vector<AtomPair>& pairs, const AtomPair& pair) { std::erase(pairs, pair); }

void appendUnique(std::vector<AtomPair>& pairs, const AtomPair& pair) {
  if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
}

/// Drops the pairs that hold the removed atom and closes the gap in the others.
void removeAtomFromPairs(std::vector<AtomPair>& pairs, std::int32_t removed) {
  // Erasing must come before the shift. Removing atom 3 turns {2, 5} into {2, 4}, but a leftover
  // {3, 5} would become {3, 4} and tie together the wrong atoms.
  std::erase_if(pairs, [removed](const AtomPair& p) { return p.first == removed || p.second == removed; });
  for (AtomPair& p : pairs) {
    if (p.first > removed) --p.first;
    if (p.second > removed) --p.second;
  }
}

}  // namespace

void Structure::removeAtom(std::size_t index) {
  if (index >= atoms.size()) return;
  eraseAt(atoms, index);
  for (auto& [name, values] : scalarArrays) eraseAt(values, index);
  for (auto& [name, values] : vectorArrays) eraseAt(values, index);
  eraseAt(atomLabels, index);

  const auto removed = static_cast<std::int32_t>(index);
  removeAtomFromPairs(forcedBonds, removed);
  removeAtomFromPairs(forbiddenBonds, removed);

  // Map keys cannot be changed in place, so a new map is filled. The shift keeps distinct indices
  // distinct and in order, so first < second still holds and no two entries collide.
  std::map<AtomPair, std::int32_t> rebuilt;
  for (const auto& [pair, order] : bondOrders) {
    if (pair.first == removed || pair.second == removed) continue;
    const AtomPair shifted{pair.first > removed ? pair.first - 1 : pair.first,
                           pair.second > removed ? pair.second - 1 : pair.second};
    rebuilt.insert_or_assign(shifted, order);
  }
  bondOrders = std::move(rebuilt);
}

void Structure::reorderAtoms(const std::vector<std::size_t>& order) {
  const std::size_t n = atoms.size();
  if (order.size() != n) return;
  // The whole order is checked before anything changes. With n entries, all in range and none
  // repeated, it must be a permutation.
  std::vector<bool> seen(n, false);
  for (std::size_t source : order) {
    if (source >= n || seen[source]) return;
    seen[source] = true;
  }
  // The order maps new positions to old atoms, while pairs need old to new. For order {2, 0, 1}
  // the inverse is {1, 2, 0}: old atom 2 is now atom 0.
  std::vector<std::int32_t> inverse(n);
  for (std::size_t i = 0; i < n; ++i) inverse[order[i]] = static_cast<std::int32_t>(i);

  permute(atoms, order);
  for (auto& [name, values] : scalarArrays) permute(values, order);
  for (auto& [name, values] : vectorArrays) permute(values, order);
  permute(atomLabels, order);

  const auto inRange = [n](std::int32_t index) { return index >= 0 && static_cast<std::size_t>(index) < n; };
  const auto remap = [&](std::int32_t index) {
    return inRange(index) ? inverse[static_cast<std::size_t>(index)] : index;
  };
  // Renumbering can reverse a pair: with that same order {0, 2} maps to (1, 0), which is stored as
  // {0, 1}.
  for (auto* pairs : {&forcedBonds, &forbiddenBonds})
    for (AtomPair& p : *pairs) p = normalizedPair(remap(p.first), remap(p.second));

  std::map<AtomPair, std::int32_t> rebuilt;
  for (const auto& [pair, bondOrder] : bondOrders) {
    if (!inRange(pair.first) || !inRange(pair.second)) continue;
    rebuilt.insert_or_assign(normalizedPair(remap(pair.first), remap(pair.second)), bondOrder);
  }
  bondOrders = std::move(rebuilt);
}

void Structure::clear() {
  atoms.clear();
  cell = Cell{};
  scalarArrays.clear();
  vectorArrays.clear();
  atomLabels.clear();
}

void Structure::setBondOrder(std::int32_t i, std::int32_t j, std::int32_t order) {
  if (i == j) return;
  const AtomPair pair = normalizedPair(i, j);
  // bondOrder reads an absent pair as 1, so a single bond needs no entry.
  if (order > 1)
    bondOrders.insert_or_assign(pair, std::min(order, 4));
  else
    bondOrders.erase(pair);
}

void Structure::forceBond(std::int32_t i, std::int32_t j) {
  // The sign tests are needed beside the size test: for (-1, 4) the maximum is 4, which could pass
  // on its own.
  if (i < 0 || j < 0 || i == j || static_cast<std::size_t>(std::max(i, j)) >= atoms.size()) return;
  const AtomPair pair = normalizedPair(i, j);
  erasePair(forbiddenBonds, pair);
  appendUnique(forcedBonds, pair);
}

void Structure::forbidBond(std::int32_t i, std::int32_t j) {
  if (i == j) return;
  const AtomPair pair = normalizedPair(i, j);
  erasePair(forcedBonds, pair);
  appendUnique(forbiddenBonds, pair);
}

// Erasing an absent pair changes nothing, so the indices need no checks.
void Structure::resetBond(std::int32_t i, std::int32_t j) {
  const AtomPair pair = normalizedPair(i, j);
  erasePair(forcedBonds, pair);
  erasePair(forbiddenBonds, pair);
}

void Structure::clearBondOverrides() {
  forcedBonds.clear();
  forbiddenBonds.clear();
}

}  // namespace tarvelo::core
