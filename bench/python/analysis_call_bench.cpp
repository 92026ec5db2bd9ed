// analyzeRingPercolation on an oxidised sheet built by the graphene-oxide builder, for
// comparison with the same call through the Python module (bench/python/module_vs_cpp.py
// builds the same sheet with the same options). Usage:
//   analysis_call_bench --repeats=N --seed=S [Google Benchmark flags]

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

tarvelo::core::GrapheneOxideOptions sheetOptions(int repeats, unsigned seed) {
  tarvelo::core::GrapheneOxideOptions options;
  options.repeatsA = repeats;
  options.repeatsB = repeats;
  options.kindCoverage = {0.05, 0.05, 0.0, 0.0};
  options.seed = seed;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 100;
  unsigned seed = 1;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("--repeats="))
      repeats = std::stoi(argument.substr(10));
    else if (argument.starts_with("--seed="))
      seed = static_cast<unsigned>(std::stoul(argument.substr(7)));
    else
      rest.push_back(argv[i]);
  }
  const tarvelo::core::Structure frame = tarvelo::core::buildGrapheneOxide(sheetOptions(repeats, seed));

  benchmark::RegisterBenchmark("AnalyzeRingPercolation", [&](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tarvelo::core::analyzeRingPercolation(frame, {1}));
    state.counters["atoms"] = static_cast<double>(frame.atoms.size());
  })->Unit(benchmark::kMillisecond);

  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
