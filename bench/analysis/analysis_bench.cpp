#include "analysis/oxide_sheet.hpp"
#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/analysis/carbon_rings.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"

#include <benchmark/benchmark.h>

namespace {

using tarvelo::bench::oxideSheet;
namespace core = tarvelo::core;

constexpr double groupShare = 0.1;

void finish(benchmark::State& state, const core::Structure& s) {
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(s.atoms.size()));
  state.counters["atoms"] = double(s.atoms.size());
}

void BM_FindNeighbourPairs(benchmark::State& state) {
  const core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  for (auto _ : state) benchmark::DoNotOptimize(core::findNeighbourPairs(s, true, 1.15));
  finish(state, s);
}

void BM_BuildCarbonGraph(benchmark::State& state) {
  const core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  for (auto _ : state) benchmark::DoNotOptimize(core::buildCarbonGraph(s));
  finish(state, s);
}

void BM_FindCarbonRings(benchmark::State& state) {
  const core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  const core::CarbonGraph graph = core::buildCarbonGraph(s);
  std::size_t rings = 0;
  for (auto _ : state) {
    auto found = core::findCarbonRings(graph);
    rings = found.size();
    benchmark::DoNotOptimize(found);
  }
  finish(state, s);
  state.counters["rings"] = double(rings);
}

void BM_AnalyzeRingPercolation(benchmark::State& state) {
  const core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  double intact = 0.0;
  for (auto _ : state) {
    auto report = core::analyzeRingPercolation(s);
    intact = report.intactFraction;
    benchmark::DoNotOptimize(report);
  }
  finish(state, s);
  state.counters["intact"] = intact;
}

#define SIZES RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FindNeighbourPairs)->SIZES;
BENCHMARK(BM_BuildCarbonGraph)->SIZES;
BENCHMARK(BM_FindCarbonRings)->SIZES;
BENCHMARK(BM_AnalyzeRingPercolation)->SIZES;

}  // namespace

BENCHMARK_MAIN();
