// Building periodic graphene-oxide sheets of about 10^3, 10^4 and 10^5 carbons in each target
// mode. The cost should grow linearly with the carbon count; a 10^5-carbon sheet should take
// well under a second on one core.

#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"
#include "tarvelo/grapheneoxide/substrate_sites.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace tarvelo::core;

GrapheneOxideOptions sheetOf(std::int64_t carbons, PlacementMode mode) {
  GrapheneOxideOptions options;
  options.nanoflake = false;
  const auto repeats = static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(carbons) / 2.0)));
  options.repeatsA = repeats;
  options.repeatsB = repeats;
  options.vacuum = 10.0;
  options.placementMode = mode;
  options.seed = 2024;
  options.bothFaces = true;
  options.kindCoverage = {0.2, 0.2, 0.0, 0.0};
  options.ratioWeights = {1.0, 1.0, 0.0, 0.0};
  options.targetRatio = 3.0;
  options.basalOxygenShare = 1.0;
  options.basalCoverage = 0.3;
  options.basalHydroxylShare = 0.5;
  return options;
}

void buildSheet(benchmark::State& state, PlacementMode mode) {
  const GrapheneOxideOptions options = sheetOf(state.range(0), mode);
  std::int64_t carbons = 0;
  for (auto _ : state) {
    GrapheneOxideReport report;
    Structure structure = buildGrapheneOxide(options, &report);
    benchmark::DoNotOptimize(structure.atoms.data());
    carbons = report.substrateAtoms;
  }
  state.counters["carbons"] = static_cast<double>(carbons);
  state.SetComplexityN(carbons);
}

void BM_KindCoverage(benchmark::State& state) { buildSheet(state, PlacementMode::KindCoverage); }
void BM_TargetRatio(benchmark::State& state) { buildSheet(state, PlacementMode::TargetRatio); }
void BM_OxygenBudget(benchmark::State& state) { buildSheet(state, PlacementMode::OxygenBudget); }

void BM_SubstrateSites(benchmark::State& state) {
  const GrapheneOxideOptions options = sheetOf(state.range(0), PlacementMode::KindCoverage);
  std::int64_t carbons = 0;
  for (auto _ : state) {
    SubstrateSites sites = buildSubstrateSites(options);
    benchmark::DoNotOptimize(sites.nearby.data());
    carbons = static_cast<std::int64_t>(sites.structure.atoms.size());
  }
  state.counters["carbons"] = static_cast<double>(carbons);
  state.SetComplexityN(carbons);
}

// Hydroxyls on 20 % of the carbons after epoxides on 30 %, both faces: a crowded placement in which
// many free sites fail. By default a kind is given up early on large sheets; with
// removeBlockedSites the request is met. "hydroxyls" is the share of the requested hydroxyls placed.
void crowdedSheet(benchmark::State& state, bool removeBlockedSites) {
  GrapheneOxideOptions options;
  options.nanoflake = false;
  options.rectangularCell = true;
  const auto repeats =
      static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(state.range(0)) / 4.0)));
  options.repeatsA = repeats;
  options.repeatsB = repeats;
  options.placementMode = PlacementMode::KindCoverage;
  options.seed = 5;
  options.bothFaces = true;
  options.kindCoverage = {0.3, 0.2, 0.0, 0.0};
  options.removeBlockedSites = removeBlockedSites;
  GrapheneOxideReport report;
  for (auto _ : state) {
    Structure structure = buildGrapheneOxide(options, &report);
    benchmark::DoNotOptimize(structure.atoms.data());
  }
  state.counters["carbons"] = static_cast<double>(report.substrateAtoms);
  state.counters["hydroxyls"] = static_cast<double>(report.placed[1]) / std::max(1, report.requested[1]);
  state.SetComplexityN(report.substrateAtoms);
}

void BM_CrowdedByDefault(benchmark::State& state) { crowdedSheet(state, false); }
void BM_CrowdedRemovingBlockedSites(benchmark::State& state) { crowdedSheet(state, true); }

#define SHEET_SIZES \
  ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

BENCHMARK(BM_SubstrateSites) SHEET_SIZES;
BENCHMARK(BM_KindCoverage) SHEET_SIZES;
BENCHMARK(BM_TargetRatio) SHEET_SIZES;
BENCHMARK(BM_OxygenBudget) SHEET_SIZES;
BENCHMARK(BM_CrowdedByDefault)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdedRemovingBlockedSites)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
