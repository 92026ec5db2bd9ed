/*
 * Turns a structure into a bond network, by searching for bonds or from given pairs, and runs the
 * same group detection on it, whether the caller wants the groups or a kind code per atom. A
 * structure without atoms gets an empty result before any network is built, so the other argument
 * is not examined.
 */
#include "tarvelo/analysis/functional_groups.hpp"

#include "tarvelo/analysis/detail/group_detection.hpp"

namespace tarvelo::core {
using detail::BondNetwork;
using detail::bondNetworkOfPairs;
using detail::buildBondNetwork;
using detail::detectGroups;
using detail::kindsByInput;

namespace {

std::vector<FunctionalGroup> groupsOf(const BondNetwork& network) {
  std::vector<FunctionalGroup> groups;
  detectGroups(network, &groups, 1);
  return groups;
}

}  // namespace

std::vector<FunctionalGroup> detectFunctionalGroups(const Structure& structure, double radiusFactor) {
  if (structure.atoms.empty()) return {};
  return groupsOf(buildBondNetwork(structure, radiusFactor, 1));
}

std::vector<FunctionalGroup> detectFunctionalGroups(const Structure& structure,
                                                    const std::vector<NeighbourPair>& pairs) {
  if (structure.atoms.empty()) return {};
  return groupsOf(bondNetworkOfPairs(structure, pairs));
}

std::vector<std::int32_t> atomGroupKinds(const Structure& structure, double radiusFactor) {
  if (structure.atoms.empty()) return {};
  const BondNetwork network = buildBondNetwork(structure, radiusFactor, 1);
  // No group list is wanted, hence the null pointer. The network numbers atoms in its own order,
  // so it must outlive the detection to bring the kinds back to input order.
  return kindsByInput(network, detectGroups(network, nullptr, 1));
}

std::vector<std::int32_t> atomGroupKinds(const Structure& structure,
                                         const std::vector<NeighbourPair>& pairs) {
  if (structure.atoms.empty()) return {};
  const BondNetwork network = bondNetworkOfPairs(structure, pairs);
  return kindsByInput(network, detectGroups(network, nullptr, 1));
}

}  // namespace tarvelo::core
