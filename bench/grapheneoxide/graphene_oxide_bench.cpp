// Building periodic graphene-oxide sheets of about 10^3, 10^4 and 10^5 carbons in each target
// mode. The cost should grow linearly with the carbon count; a 10^5-carbon sheet should take
// well under a second on one core.

#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"
#include "tarvelo/grapheneoxide/substrate_sites.hpp"

#include <benchmark/benchmark.h>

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

#define SHEET_SIZES \
  ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

BENCHMARK(BM_SubstrateSites) SHEET_SIZES;
BENCHMARK(BM_KindCoverage) SHEET_SIZES;
BENCHMARK(BM_TargetRatio) SHEET_SIZES;
BENCHMARK(BM_OxygenBudget) SHEET_SIZES;

}  // namespace

BENCHMARK_MAIN();
