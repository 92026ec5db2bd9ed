/*
 * Builds a graphene oxide structure by placing groups on a carbon substrate and reports what was
 * placed. buildGrapheneOxide makes the sites, then hands one PlacementState to one of three
 * strategies: a coverage per kind, a target C/O ratio, or an oxygen budget split between rim and
 * basal plane. The strategies call placeGroup until their goal is met or sites run out, and record
 * their counts in a Placement. After that, bare edges may get hydrogens, the new atoms are
 * appended behind the substrate, and labels, report and warnings are derived from the result.
 */
#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"

#include "tarvelo/grapheneoxide/functional_group_geometry.hpp"
#include "tarvelo/grapheneoxide/group_placement.hpp"
#include "tarvelo/grapheneoxide/substrate_sites.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace tarvelo::core {
namespace {

// The order sets how ratio candidates are listed for the weighted draw and how shortages are
// listed in the warning, so changing it can change the structure drawn.
constexpr std::array<FunctionalGroupKind, 4> allKinds{
    FunctionalGroupKind::Epoxide, FunctionalGroupKind::Hydroxyl, FunctionalGroupKind::Carboxyl,
    FunctionalGroupKind::Carbonyl};

// The enumerator value doubles as the index into the four-entry arrays of options and results and
// as the code passed to isEdgeGroup and functionalGroupName, so the three must stay in step.
std::size_t indexOf(FunctionalGroupKind kind) { return static_cast<std::size_t>(kind); }

// Callers are expected to pass numbers; a NaN counts as 0 rather than slipping through the clamp.
double clampShare(double value, double high) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, 0.0, high);
}

// Halves round away from zero, so 2.5 sites become 3.
std::int32_t roundedCount(double value) { return static_cast<std::int32_t>(std::llround(value)); }

// Two decimals, as printf's %.2f writes them, for any double: the largest has 309 digits.
std::string fixed2(double value) {
  // A sign, 309 digits, the point and two decimals need 313 characters, so the conversion cannot
  // run out of room and its error code is not checked.
  char text[512];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, result.ptr);
}

// Odds among the kinds offered at a step, made safe for the weighted draw: infinite weights
// share the odds equally among themselves, and finite weights whose sum overflows are scaled down.
std::vector<double> drawableOdds(std::vector<double> weights) {
  const bool anyInfinite =
      std::any_of(weights.begin(), weights.end(), [](double w) { return std::isinf(w); });
  if (anyInfinite) {
    // Weights of infinity, 2 and infinity become 1, 0 and 1, so a finite weight has no chance
    // beside an infinite one.
    for (double& w : weights) w = std::isinf(w) ? 1.0 : 0.0;
    return weights;
  }
  double sum = 0.0;
  for (double w : weights) sum += w;
  if (std::isinf(sum)) {
    // Dividing by the largest keeps the proportions and bounds each weight by 1: two weights of
    // 1e308 overflow when added, but become 1 and 1.
    const double largest = *std::max_element(weights.begin(), weights.end());
    for (double& w : weights) w /= largest;
  }
  return weights;
}

// Tallies of one run, filled in by the chosen strategy. Fields that belong to another strategy
// stay at zero: requested is set by kind coverage, targetRatio by the ratio mode, and the rim and
// basal counts by the oxygen budget.
struct Placement {
  std::array<std::int32_t, 4> placed{0, 0, 0, 0};
  std::array<std::int32_t, 4> requested{0, 0, 0, 0};
  double targetRatio = 0.0;
  std::int32_t rimRequested = 0;
  std::int32_t rimPlaced = 0;
  std::int32_t basalRequested = 0;
  std::int32_t basalPlaced = 0;
};

void placeByKindCoverage(PlacementState& state, const GrapheneOxideOptions& options, Placement& result) {
  const double basal = state.sites.basalCount;
  const double edge = state.sites.edgeCount;
  // Epoxides go before hydroxyls because they need two bonded free carbons, while a hydroxyl takes
  // single ones; hydroxyls scattered first would break up the pairs.
  for (const FunctionalGroupKind kind : {FunctionalGroupKind::Epoxide, FunctionalGroupKind::Carboxyl,
                                         FunctionalGroupKind::Carbonyl, FunctionalGroupKind::Hydroxyl}) {
    const std::size_t k = indexOf(kind);
    const double coverage = clampShare(options.kindCoverage[k], 1.0);
    double wanted = coverage * edge;
    // An epoxide occupies two carbons, hence the half. With 100 basal carbons, a coverage of 0.2
    // asks for 10 epoxides or for 20 hydroxyls, and either covers 20 carbons.
    if (kind == FunctionalGroupKind::Epoxide) wanted = coverage * basal * 0.5;
    if (kind == FunctionalGroupKind::Hydroxyl) wanted = coverage * basal;
    result.requested[k] = roundedCount(wanted);
    // A hydroxyl pair counts two, so the total can end one above the request: at 2 of 3, a pair
    // gives 4.
    while (result.placed[k] < result.requested[k]) {
      const std::int32_t n = placeGroup(state, kind);
      if (n == 0) break;
      result.placed[k] += n;
    }
  }
}

void placeByTargetRatio(PlacementState& state, const GrapheneOxideOptions& options, Placement& result) {
  // Ratios below 0.05, zero and negative ones included, are raised to 0.05, and NaN is treated the
  // same way.
  const double target =
      std::isnan(options.targetRatio) || options.targetRatio < 0.05 ? 0.05 : options.targetRatio;
  const double basalShare = clampShare(options.basalOxygenShare, 1.0);
  result.targetRatio = target;
  const double substrate = static_cast<double>(state.sites.structure.atoms.size());
  std::int64_t carboxylCarbons = 0;
  std::int64_t oxygens = 0;
  std::int64_t basalOxygens = 0;
  std::int64_t edgeOxygens = 0;
  // Groups are never removed during a run, so a kind that found no place once is left out for the
  // rest of the loop.
  std::array<bool, 4> exhausted{false, false, false, false};
  std::vector<FunctionalGroupKind> candidates;
  std::vector<FunctionalGroupKind> chosen;
  std::vector<double> weights;
  for (;;) {
    const double carbons = substrate + static_cast<double>(carboxylCarbons);
    // Without oxygen the distance to a finite target is infinite, so the first group is accepted
    // however far it lands from the target.
    const double ratio =
        oxygens == 0 ? std::numeric_limits<double>::infinity() : carbons / static_cast<double>(oxygens);
    const double distance = std::abs(ratio - target);
    candidates.clear();
    for (const FunctionalGroupKind kind : allKinds) {
      const std::size_t k = indexOf(kind);
      const bool edgeKind = isEdgeGroup(static_cast<std::uint8_t>(kind));
      if (!(options.ratioWeights[k] > 0.0) || exhausted[k]) continue;
      // A basal share of 1 rules out the edge kinds and a share of 0 the basal ones, whatever
      // their weights.
      if (edgeKind ? !(basalShare < 1.0) : !(basalShare > 0.0)) continue;
      if (!hasFreeSite(state, kind)) {
        exhausted[k] = true;
        continue;
      }
      // A carboxyl brings one carbon and two oxygens, the other kinds one oxygen. With 100
      // carbons, 24 oxygens and a target of 4, the distance is 0.167; one more oxygen gives 4.0, a
      // carboxyl 101/26 ≈ 3.88, and both qualify.
      const double predicted = kind == FunctionalGroupKind::Carboxyl
                                   ? (carbons + 1.0) / static_cast<double>(oxygens + 2)
                                   : carbons / static_cast<double>(oxygens + 1);
      // The comparison is strict, so a step that only ties is refused. At 100 carbons and 25
      // oxygens the target of 4 is met exactly, no kind can improve on it, and the loop ends.
      if (std::abs(predicted - target) < distance) candidates.push_back(kind);
    }
    if (candidates.empty()) return;

    const bool anyEdge = std::any_of(candidates.begin(), candidates.end(), [](FunctionalGroupKind kind) {
      return isEdgeGroup(static_cast<std::uint8_t>(kind));
    });
    const bool anyBasal = std::any_of(candidates.begin(), candidates.end(), [](FunctionalGroupKind kind) {
      return !isEdgeGroup(static_cast<std::uint8_t>(kind));
    });
    bool edgeClass = anyEdge;
    if (anyEdge && anyBasal) {
      const double next = static_cast<double>(oxygens + 1);
      // The class further behind its share of the next oxygen count wins, and a tie goes to the
      // basal plane. With a share of 0.8 and 8 basal and 1 edge oxygens, the next total of 10
      // leaves the basal plane short by 0 and the edge by 1, so an edge group follows.
      edgeClass = basalShare * next - static_cast<double>(basalOxygens) <
                  (1.0 - basalShare) * next - static_cast<double>(edgeOxygens);
    }
    chosen.clear();
    weights.clear();
    for (const FunctionalGroupKind kind : candidates) {
      if (isEdgeGroup(static_cast<std::uint8_t>(kind)) != edgeClass) continue;
      chosen.push_back(kind);
      weights.push_back(options.ratioWeights[indexOf(kind)]);
    }
    // A single choice draws no random number. Drawing anyway would shift the random sequence and
    // so change the later placements. The list is never empty, because edgeClass is picked from
    // classes that have a candidate.
    const FunctionalGroupKind kind =
        chosen.size() == 1
            ? chosen.front()
            : chosen[static_cast<std::size_t>(discreteChoice(state.random, drawableOdds(weights)))];

    const std::int32_t n = placeGroup(state, kind);
    // hasFreeSite can hold while no free site has room for the group. Marking the kind here lets
    // the next round try the others and keeps the loop from repeating the same failure.
    if (n == 0) {
      exhausted[indexOf(kind)] = true;
      continue;
    }
    result.placed[indexOf(kind)] += n;
    // For the one-oxygen kinds the groups placed equal the oxygens added, so a hydroxyl pair adds
    // two here although the prediction above assumed one.
    std::int64_t added = n;
    if (kind == FunctionalGroupKind::Carboxyl) {
      added = 2;
      ++carboxylCarbons;
    }
    oxygens += added;
    (edgeClass ? edgeOxygens : basalOxygens) += added;
  }
}

// Draws one of the two kinds by their weights, falls back to the other, and gives up after two
// rounds in a row in which neither placed. Returns the groups placed (a hydroxyl pair counts two).
std::int32_t placeWeightedPair(PlacementState& state, FunctionalGroupKind first, FunctionalGroupKind second,
                               double firstWeight, double secondWeight, std::int32_t wanted,
                               bool countGroupsOnce, Placement& result) {
  const std::vector<double> weights{firstWeight, secondWeight};
  std::int32_t count = 0;
  std::int32_t streak = 0;
  while (count < wanted) {
    // Both callers derive the two weights from one share between 0 and 1, so at least one of them
    // is positive.
    const bool drewFirst = discreteChoice(state.random, weights) == 0;
    const FunctionalGroupKind kind = drewFirst ? first : second;
    const FunctionalGroupKind other = drewFirst ? second : first;
    const double otherWeight = drewFirst ? secondWeight : firstWeight;
    FunctionalGroupKind placedKind = kind;
    std::int32_t n = placeGroup(state, kind);
    // A kind of weight zero is not used as a fallback, so a share of 0 or 1 yields a single kind
    // even when that kind runs out.
    if (n == 0 && otherWeight > 0.0) {
      placedKind = other;
      n = placeGroup(state, other);
    }
    if (n == 0) {
      if (++streak == 2) break;
      continue;
    }
    streak = 0;
    // The rim is counted in groups and the basal plane in oxygens, where a hydroxyl pair uses up
    // two. The basal count can therefore pass the wanted number by one.
    const std::int32_t counted = countGroupsOnce ? 1 : n;
    result.placed[indexOf(placedKind)] += counted;
    count += counted;
  }
  return count;
}

void placeByOxygenBudget(PlacementState& state, const GrapheneOxideOptions& options, Placement& result) {
  const std::int32_t edge = state.sites.edgeCount;
  const double rim = options.rimCoverage;
  if (rim > 0.0 && edge > 0) {
    // Any positive rim coverage asks for at least one group: 0.01 of 30 edge carbons rounds to 0
    // and is raised to 1. A NaN coverage fails the test above and skips the rim.
    const std::int32_t wanted = std::max(1, std::min(roundedCount(std::min(rim, 1.0) * edge), edge));
    const double carboxylShare = clampShare(options.rimCarboxylShare, 1.0);
    result.rimRequested = wanted;
    // Halving the carboxyl weight makes the share one of oxygens rather than groups. A share of
    // 0.5 gives weights 0.25 and 0.5, so one carboxyl is drawn for every two carbonyls, with two
    // oxygens on each side.
    result.rimPlaced = placeWeightedPair(state, FunctionalGroupKind::Carboxyl, FunctionalGroupKind::Carbonyl,
                                         0.5 * carboxylShare, 1.0 - carboxylShare, wanted, true, result);
  }
  // The coverage is in oxygens per basal carbon. It stops at 0.5 because epoxides alone then use
  // every carbon: 200 carbons at 0.25 ask for 50 oxygens, and at 0.9 for 100.
  const std::int32_t wanted = roundedCount(state.sites.basalCount * clampShare(options.basalCoverage, 0.5));
  result.basalRequested = wanted;
  if (wanted == 0) return;
  const double hydroxylShare = clampShare(options.basalHydroxylShare, 1.0);
  result.basalPlaced = placeWeightedPair(state, FunctionalGroupKind::Epoxide, FunctionalGroupKind::Hydroxyl,
                                         1.0 - hydroxylShare, hydroxylShare, wanted, false, result);
}

// Reads the options and not the counts, because without edge carbons the requested numbers come
// out as zero and no shortage would show.
bool asksForEdgeChemistry(const GrapheneOxideOptions& options) {
  const auto carboxyl = indexOf(FunctionalGroupKind::Carboxyl);
  const auto carbonyl = indexOf(FunctionalGroupKind::Carbonyl);
  switch (options.placementMode) {
    case PlacementMode::KindCoverage:
      return clampShare(options.kindCoverage[carboxyl], 1.0) > 0.0 ||
             clampShare(options.kindCoverage[carbonyl], 1.0) > 0.0;
    case PlacementMode::TargetRatio:
      return options.ratioWeights[carboxyl] > 0.0 || options.ratioWeights[carbonyl] > 0.0;
    case PlacementMode::OxygenBudget: return options.rimCoverage > 0.0;
  }
  return false;
}

// Needs the atom counts of the report to be filled in already, and besides returning the text it
// clears targetReached when the ratio was missed.
std::string composeWarnings(const GrapheneOxideOptions& options, const SubstrateSites& sites,
                            const Placement& result, GrapheneOxideReport& report) {
  std::vector<std::string> messages;
  if (options.placementMode == PlacementMode::KindCoverage) {
    std::string items;
    for (const FunctionalGroupKind kind : allKinds) {
      const std::size_t k = indexOf(kind);
      if (result.placed[k] >= result.requested[k]) continue;
      if (!items.empty()) items += "; ";
      items += functionalGroupName(static_cast<std::uint8_t>(kind));
      items += ": placed " + std::to_string(result.placed[k]) + " of " + std::to_string(result.requested[k]);
    }
    if (!items.empty()) {
      messages.push_back(
          items +
          ". Sites ran out — epoxides need a bonded pair of unfunctionalized basal carbons, and every "
          "group permanently consumes the carbons it occupies. Lower the coverages, or enlarge the "
          "sheet / flake.");
    }
  }
  if (options.placementMode == PlacementMode::TargetRatio) {
    const double target = result.targetRatio;
    // Ratios up to 2 % above the target pass, so a target of 2.00 accepts 2.04. A ratio below the
    // target, meaning more oxygen than asked for, counts as reached.
    const bool reached = report.oxygenAtoms > 0 &&
                         static_cast<double>(report.carbonAtoms) / report.oxygenAtoms <= 1.02 * target;
    if (!reached) {
      report.targetReached = false;
      const std::string outcome = report.oxygenAtoms > 0
                                      ? fixed2(static_cast<double>(report.carbonAtoms) / report.oxygenAtoms)
                                      : std::string("pristine carbon, with no group placeable at all");
      messages.push_back(
          "Target C/O " + fixed2(target) + " was not reached: the structure came out at " + outcome +
          ". Enable more groups, or use a larger substrate — a nanoflake has only 6m edge carbons, "
          "which caps how much edge chemistry it can carry.");
    }
  }
  if (options.placementMode == PlacementMode::OxygenBudget) {
    std::string message;
    if (result.basalPlaced < result.basalRequested) {
      message =
          "The basal plane took " + std::to_string(result.basalPlaced) + " of the " +
          std::to_string(result.basalRequested) +
          " oxygens requested: the sheet ran out of room. Epoxides need a bonded pair of free basal carbons, "
          "and every group permanently consumes the carbons it occupies.";
    }
    if (result.rimPlaced < result.rimRequested) {
      if (!message.empty()) message += ' ';
      message +=
          "The rim took " + std::to_string(result.rimPlaced) + " of the " +
          std::to_string(result.rimRequested) +
          " groups requested — a flake has only 6m edge carbons, and carboxyls are bulky enough to block "
          "their neighbours.";
    }
    if (!message.empty()) messages.push_back(message);
  }
  if (sites.edgeCount == 0 && asksForEdgeChemistry(options)) {
    messages.push_back(
        "Carboxyl and carbonyl are EDGE chemistry, and a periodic sheet has no edges — none were placed. "
        "Choose the "
        "nanoflake base to use them.");
  }
  std::string joined;
  for (const std::string& message : messages) {
    if (!joined.empty()) joined += ' ';
    joined += message;
  }
  return joined;
}

}  // namespace

Structure buildGrapheneOxide(const GrapheneOxideOptions& options, GrapheneOxideReport* report) {
  const auto mode = static_cast<std::uint8_t>(options.placementMode);
  // An enum can hold a value without an enumerator. The switch below would match no case for it
  // and return a bare substrate without a word.
  if (mode > 2) {
    throw std::runtime_error("The placement mode " + std::to_string(mode) +
                             " is not one of 0 (kind coverage), 1 (target ratio) or 2 (oxygen budget).");
  }
  SubstrateSites sites = buildSubstrateSites(options);
  PlacementState state(sites, options);
  Placement result;
  switch (options.placementMode) {
    case PlacementMode::KindCoverage: placeByKindCoverage(state, options, result); break;
    case PlacementMode::TargetRatio: placeByTargetRatio(state, options, result); break;
    case PlacementMode::OxygenBudget: placeByOxygenBudget(state, options, result); break;
  }

  // Taken before the structure is moved out of sites, since the count is needed later as the
  // offset of the added atoms.
  const std::size_t substrateAtoms = sites.structure.atoms.size();
  std::int32_t edgeHydrogens = 0;
  if (!sites.periodicSheet && options.hydrogenateEdges) {
    for (std::size_t i = 0; i < substrateAtoms; ++i) {
      // Only edge carbons that carry no group get a hydrogen, so this has to run after placement.
      if (sites.isEdge[i] == 0 || state.kindOf[i] >= 0) continue;
      state.newAtoms.push_back(
          Atom{1, sites.structure.atoms[i].position + graphene::edgeHydrogenDistance * sites.edgeNormal[i]});
      // The three label vectors run parallel to newAtoms and must grow with it; -1 marks an atom
      // that belongs to no group.
      state.newKind.push_back(-1);
      state.newGroup.push_back(-1);
      state.newPair.push_back(-1);
      ++edgeHydrogens;
    }
  }

  // Only the structure member is moved out, so the flags, normals and counts in sites stay
  // readable below.
  Structure structure = std::move(sites.structure);
  structure.atoms.reserve(substrateAtoms + state.newAtoms.size());
  for (const Atom& atom : state.newAtoms) structure.addAtom(atom);
  // Centring waits until the groups and edge hydrogens are in, so that they count towards the
  // extent of the flake.
  if (!sites.periodicSheet) centreInVacuumBox(structure, effectiveVacuum(options.vacuum));

  GrapheneOxideReport filled;
  filled.substrateAtoms = static_cast<std::int32_t>(substrateAtoms);
  filled.basalCarbons = sites.basalCount;
  filled.edgeCarbons = sites.edgeCount;
  filled.placed = result.placed;
  filled.requested = result.requested;
  filled.functionalizedCarbons = static_cast<std::int32_t>(
      std::count_if(state.kindOf.begin(), state.kindOf.end(), [](std::int32_t k) { return k >= 0; }));
  // Counting the finished structure takes in the carbons of carboxyls and the hydrogens on the
  // edges, which the substrate count leaves out.
  for (const Atom& atom : structure.atoms) {
    if (atom.atomicNumber == 6) ++filled.carbonAtoms;
    if (atom.atomicNumber == 8) ++filled.oxygenAtoms;
    if (atom.atomicNumber == 1) ++filled.hydrogenAtoms;
  }
  filled.edgeHydrogens = edgeHydrogens;
  filled.targetRatio = result.targetRatio;
  filled.rimRequested = result.rimRequested;
  filled.rimPlaced = result.rimPlaced;
  filled.basalRequested = result.basalRequested;
  filled.basalPlaced = result.basalPlaced;

  const std::size_t total = structure.atoms.size();
  std::vector<double> edge(total, 0.0);
  // Atoms start as -1, no group, and the two loops below overwrite the functionalized carbons and
  // the added atoms.
  std::vector<double> group(total, -1.0);
  std::vector<double> groupId(total, -1.0);
  std::vector<double> pairId(total, -1.0);
  for (std::size_t i = 0; i < substrateAtoms; ++i) {
    edge[i] = sites.isEdge[i] != 0 ? 1.0 : 0.0;
    if (state.kindOf[i] < 0) continue;
    group[i] = state.kindOf[i];
    groupId[i] = state.groupOf[i];
    pairId[i] = state.pairOf[i];
  }
  for (std::size_t k = 0; k < state.newAtoms.size(); ++k) {
    // Added atoms were appended in the order of newAtoms, so entry k sits at substrateAtoms + k.
    // Reordering the atoms before this point would attach labels to the wrong ones.
    group[substrateAtoms + k] = state.newKind[k];
    groupId[substrateAtoms + k] = state.newGroup[k];
    pairId[substrateAtoms + k] = state.newPair[k];
  }
  structure.setScalarArray("edge", std::move(edge));
  structure.setScalarArray("go_group", std::move(group));
  structure.setScalarArray("go_group_id", std::move(groupId));
  structure.setScalarArray("go_pair_id", std::move(pairId));

  // Comes after the counting, because the ratio check reads the atom counts, and before the report
  // is moved to the caller.
  filled.warnings = composeWarnings(options, sites, result, filled);
  if (report != nullptr) *report = std::move(filled);
  return structure;
}

std::pair<std::int32_t, double> carbonOxygenRatio(const GrapheneOxideReport& report) {
  // Without oxygen the ratio is undefined, so callers should test the first value before using the
  // second.
  if (report.oxygenAtoms == 0) return {0, 0.0};
  return {report.oxygenAtoms, static_cast<double>(report.carbonAtoms) / report.oxygenAtoms};
}

bool hasGrapheneOxideLabels(const Structure& structure) {
  const auto found = structure.scalarArrays.find("go_group");
  // The length is compared as well, because labels left over from before atoms were added or
  // removed no longer match atom by atom.
  return found != structure.scalarArrays.end() && found->second.size() == structure.atoms.size();
}

}  // namespace tarvelo::core
