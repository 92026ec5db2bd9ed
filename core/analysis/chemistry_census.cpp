/*
 * Counts atoms by element and number of neighbours, connected pieces and small molecules from the
 * bond network of one frame, and adds the group totals found beforehand. One pass over the bond
 * lists tallies atoms and joins bonded ones in a union-find forest; a second pass flattens the
 * forest and sizes the pieces. Pieces of two or three atoms are then walked and compared with a
 * few known molecules. The per-atom group kinds must come from the same network, because they are
 * read by its internal indices. chemistryCensus prepares these inputs itself, while takeCensus
 * accepts them ready made.
 */
#include "tarvelo/analysis/chemistry_census.hpp"

#include "tarvelo/analysis/detail/census.hpp"
#include "tarvelo/analysis/detail/analysis_checks.hpp"
#include "tarvelo/analysis/detail/group_detection.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/functional_group_kind.hpp"

#include <algorithm>

namespace tarvelo::core {
using detail::BondNetwork;
using detail::BufferPool;
using detail::ElementClass;
using detail::LargeBuffer;

namespace {

/// The atoms' counts and pieces, from one pass over the bond lists. Afterwards root[a] is the
/// smallest internal atom of a's piece, and size[a] the atoms of the piece that a is the root of.
class AtomsAndPieces {
 public:
  AtomsAndPieces(const BondNetwork& network, const LargeBuffer<std::int8_t>& kind, BufferPool* pool)
      : root(network.size(), pool), size(network.size(), 0, pool) {
    const std::size_t n = network.size();
    // Each atom starts as a piece of its own, so an atom without bonds ends as a piece of size 1.
    for (std::size_t a = 0; a < n; ++a) root[a] = static_cast<std::int32_t>(a);
    for (std::size_t a = 0; a < n; ++a) {
      network.prefetchListsAhead(a);
      bool carbon = false, oxygen = false;
      for (const BondNetwork::Edge& e : network.of(a)) {
        const ElementClass element = network.element[static_cast<std::size_t>(e.neighbour)];
        carbon = carbon || element == ElementClass::Carbon;
        oxygen = oxygen || element == ElementClass::Oxygen;
        // Both ends store the bond, so joining from the lower index covers it once, and a bond to
        // the atom's own image joins nothing. The element flags are set before this skip because
        // they must see all neighbours.
        if (static_cast<std::size_t>(e.neighbour) <= a) continue;
        const std::int32_t ra = find(static_cast<std::int32_t>(a)), rb = find(e.neighbour);
        // Hanging the larger root under the smaller keeps the smallest atom as root: joining roots
        // 2 and 5 sets root[5] to 2.
        if (ra != rb) root[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
      }
      switch (network.element[a]) {
        case ElementClass::Carbon: {
          ++carbons;
          const std::size_t neighbours = network.start[a + 1] - network.start[a];
          // Counts of 2, 3 and 4 go to slots 0, 1 and 2; anything else, such as 1 or 5, shares
          // slot 3.
          ++byNeighbours[neighbours >= 2 && neighbours <= 4 ? neighbours - 2 : 3];
          // A kind of -1 is read as belonging to no group. The oxygen condition keeps carbons
          // without any bonded oxygen out of this count.
          if (kind[a] == -1 && oxygen) ++unclassifiedCarbons;
          break;
        }
        case ElementClass::Oxygen:
          ++oxygens;
          if (kind[a] == -1 && carbon) ++unclassifiedOxygens;
          break;
        case ElementClass::Hydrogen: ++hydrogens; break;
        case ElementClass::Other: break;
      }
    }
    // A parent is never larger than its child, so one pass in ascending order settles every atom.
    for (std::size_t a = 0; a < n; ++a) {
      const std::int32_t r = root[a] = root[static_cast<std::size_t>(root[a])];
      // Only roots are counted up, so size stays 0 for all other atoms.
      largest = std::max(largest, ++size[static_cast<std::size_t>(r)]);
      pieces += r == static_cast<std::int32_t>(a) ? 1 : 0;
    }
  }

  LargeBuffer<std::int32_t> root;
  LargeBuffer<std::int32_t> size;
  std::int64_t carbons = 0, oxygens = 0, hydrogens = 0;
  std::array<std::int64_t, 4> byNeighbours{};  ///< carbons with 2, 3, 4 and any other number of neighbours
  std::int64_t unclassifiedOxygens = 0, unclassifiedCarbons = 0;
  std::int64_t pieces = 0;
  std::int32_t largest = 0;

 private:
  std::int32_t find(std::int32_t a) {
    // Each step points the atom at its grandparent, which shortens later walks: with 7 under 4 and
    // 4 under 2, find(7) sets root[7] to 2 and moves straight there.
    while (root[static_cast<std::size_t>(a)] != a) {
      std::int32_t& parent = root[static_cast<std::size_t>(a)];
      parent = root[static_cast<std::size_t>(parent)];
      a = parent;
    }
    return a;
  }
};

/// Adds the piece of two or three atoms that starts at `first` to the molecules it is.
void countMolecule(const BondNetwork& network, std::int32_t first, std::size_t atoms, ChemistryCensus& census) {
  // The caller must pass a piece of at most three atoms, since member has no room for a fourth.
  std::array<std::int32_t, 3> member{first, -1, -1};
  std::size_t found = 1;
  // found grows while the loop runs, so atoms bonded only to a later member are reached too.
  // Searching just the filled slots keeps repeated bonds from adding an atom twice.
  for (std::size_t k = 0; k < found; ++k)
    for (const BondNetwork::Edge& e : network.of(static_cast<std::size_t>(member[k])))
      if (std::find(member.begin(), member.begin() + static_cast<std::ptrdiff_t>(found), e.neighbour) ==
          member.begin() + static_cast<std::ptrdiff_t>(found))
        member[found++] = e.neighbour;
  auto element = [&](std::size_t k) { return network.element[static_cast<std::size_t>(member[k])]; };
  std::array<int, 4> of{};  // atoms per ElementClass
  for (std::size_t k = 0; k < atoms; ++k) ++of[static_cast<std::size_t>(element(k))];
  const auto count = [&](ElementClass e) { return of[static_cast<std::size_t>(e)]; };
  if (atoms == 2) {
    // Other pairs, such as one oxygen with one hydrogen, add to no molecule count.
    if (count(ElementClass::Hydrogen) == 2) ++census.h2;
    if (count(ElementClass::Oxygen) == 2) ++census.o2;
    if (count(ElementClass::Carbon) == 1 && count(ElementClass::Oxygen) == 1) ++census.co;
    return;
  }
  // Three atoms: the centre is bonded to both of the others.
  auto centred = [&](ElementClass centre, ElementClass outer) {
    if (count(centre) != 1 || count(outer) != 2) return false;
    // The count check above guarantees that this search ends.
    std::size_t c = 0;
    while (element(c) != centre) ++c;
    // Looks for the centre in the list of each outer atom. A chain H-H-O has the atoms of water,
    // but its end hydrogen is not bonded to the oxygen, so it is refused.
    for (std::size_t k = 0; k < 3; ++k)
      if (k != c && !std::any_of(network.of(static_cast<std::size_t>(member[k])).begin(),
                                 network.of(static_cast<std::size_t>(member[k])).end(),
                                 [&](const BondNetwork::Edge& e) { return e.neighbour == member[c]; }))
        return false;
    return true;
  };
  if (centred(ElementClass::Oxygen, ElementClass::Hydrogen)) ++census.h2o;
  if (centred(ElementClass::Carbon, ElementClass::Oxygen)) ++census.co2;
}

}  // namespace

// kind is indexed by internal atom and groups by FunctionalGroupKind. The two optional vectors are
// overwritten and filled in input order, whatever order the network uses.
ChemistryCensus detail::takeCensus(const BondNetwork& network, const LargeBuffer<std::int8_t>& kind,
                                   const std::array<std::int64_t, 4>& groups, BufferPool* pool,
                                   std::vector<std::int32_t>* coordination, std::vector<std::int32_t>* fragment) {
  ChemistryCensus census;
  const std::size_t n = network.size();
  // One thread: the pieces are joined in order, and the pass costs little beside the analysis.
  const AtomsAndPieces atoms(network, kind, pool);
  census.carbons = atoms.carbons;
  census.spCarbons = atoms.byNeighbours[0];
  census.sp2Carbons = atoms.byNeighbours[1];
  census.sp3Carbons = atoms.byNeighbours[2];
  census.otherCarbons = atoms.byNeighbours[3];
  census.epoxides = groups[static_cast<std::size_t>(FunctionalGroupKind::Epoxide)];
  census.hydroxyls = groups[static_cast<std::size_t>(FunctionalGroupKind::Hydroxyl)];
  census.carboxyls = groups[static_cast<std::size_t>(FunctionalGroupKind::Carboxyl)];
  census.carbonyls = groups[static_cast<std::size_t>(FunctionalGroupKind::Carbonyl)];
  census.unclassifiedOxygens = atoms.unclassifiedOxygens;
  census.unclassifiedCarbons = atoms.unclassifiedCarbons;
  // The ratios take in all oxygens and hydrogens of the frame, including those in pieces without
  // carbon.
  if (atoms.carbons > 0) {
    census.oxygenToCarbon = static_cast<double>(atoms.oxygens) / static_cast<double>(atoms.carbons);
    census.hydrogenToCarbon = static_cast<double>(atoms.hydrogens) / static_cast<double>(atoms.carbons);
  }
  census.fragments = atoms.pieces;
  census.largestFragmentAtoms = atoms.largest;
  // Testing for the root visits each piece once and hands countMolecule a valid starting atom.
  for (std::size_t a = 0; a < n; ++a)
    if (atoms.root[a] == static_cast<std::int32_t>(a) && (atoms.size[a] == 2 || atoms.size[a] == 3))
      countMolecule(network, static_cast<std::int32_t>(a), static_cast<std::size_t>(atoms.size[a]), census);

  if (coordination) {
    coordination->assign(n, 0);
    for (std::size_t a = 0; a < n; ++a)
      (*coordination)[static_cast<std::size_t>(network.original[a])] =
          static_cast<std::int32_t>(network.start[a + 1] - network.start[a]);
  }
  if (fragment) {
    // Pieces numbered in the order their first atoms come in the input.
    LargeBuffer<std::int32_t> number(n, -1, pool);
    fragment->assign(n, -1);
    std::int32_t next = 0;
    for (std::size_t input = 0; input < n; ++input) {
      // k refers to the entry of the piece's root, so the first atom met numbers the whole piece.
      // If input atoms 0 and 2 are joined and 1 is alone, fragment becomes 0, 1, 0.
      std::int32_t& k = number[static_cast<std::size_t>(atoms.root[static_cast<std::size_t>(network.internal[input])])];
      if (k == -1) k = next++;
      (*fragment)[input] = k;
    }
  }
  return census;
}

ChemistryCensus chemistryCensus(const Structure& frame, const AnalysisOptions& options) {
  // Checking before the early return makes bad options throw for an empty frame as well.
  detail::checkAnalysisOptions(options);
  if (frame.atoms.empty()) return {};
  const BondNetwork network = detail::buildBondNetwork(frame, detail::bondRuleOf(options), options.threads);
  std::array<std::int64_t, 4> groups{};
  // Fills groups as well as kind, so it has to run before takeCensus reads both.
  const LargeBuffer<std::int8_t> kind = detail::detectGroups(network, nullptr, options.threads, nullptr, &groups);
  return detail::takeCensus(network, kind, groups, nullptr);
}

}  // namespace tarvelo::core
