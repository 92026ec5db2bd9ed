#include "analysis/bare_cell_list.hpp"
#include "analysis/oxide_sheet.hpp"
#include "fastest_repetition.hpp"
#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/analysis/carbon_graph.hpp"
#include "tarvelo/analysis/carbon_rings.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/group_detection.hpp"
#include "tarvelo/analysis/detail/image_components.hpp"
#include "tarvelo/analysis/detail/ring_search.hpp"
#include "tarvelo/analysis/neighbour_search.hpp"
#include "tarvelo/analysis/ring_defects.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using tarvelo::bench::oxideSheet;
using tarvelo::bench::shuffleAtoms;
namespace core = tarvelo::core;

constexpr double groupShare = 0.1;

void finish(benchmark::State& state, const core::Structure& s) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.atoms.size()));
  state.counters["atoms"] = static_cast<double>(s.atoms.size());
}

// Argument 1: 1 for the atoms in a random order.
void BM_FindNeighbourPairs(benchmark::State& state) {
  core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  if (state.range(1) != 0) shuffleAtoms(s, 5);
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
  state.counters["rings"] = static_cast<double>(rings);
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

// Ring statistics up to size 12 beside the whole six-ring analysis of the same frame, size after
// size: argument 1 is 0 for analyzeRingPercolation, 1 for findShortestPathRings.
void BM_RingStatisticsBesideAnalysis(benchmark::State& state) {
  const core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  const bool statistics = state.range(1) == 1;
  state.SetLabel(statistics ? "findShortestPathRings(12)" : "analyzeRingPercolation");
  std::size_t rings = 0;
  for (auto _ : state) {
    if (statistics) {
      auto found = core::findShortestPathRings(s, 12);
      rings = found.ringCount();
      benchmark::DoNotOptimize(found);
    } else {
      auto report = core::analyzeRingPercolation(s);
      rings = report.rings.size();
      benchmark::DoNotOptimize(report);
    }
  }
  finish(state, s);
  state.counters["rings"] = static_cast<double>(rings);
  state.counters["ns_per_atom"] = benchmark::Counter(
      static_cast<double>(s.atoms.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 where there is none.
double statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024.0;
  return 0.0;
}

/// Peak resident memory that one analysis adds to the process, per atom: the kernel's high-water
/// mark is reset first, so input and earlier runs do not count, and memory the allocator keeps
/// from building the frame goes back first, so the analysis cannot hide in it.
double peakBytesPerAtom(const core::Structure& s, int threads) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = statusBytes("VmRSS");
  benchmark::DoNotOptimize(core::analyzeRingPercolation(s, core::AnalysisOptions{threads}));
  return (statusBytes("VmHWM") - before) / static_cast<double>(s.atoms.size());
}

int threadsOf(std::int64_t arg) {
  return arg == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                  : static_cast<int>(arg);
}

void analyze(benchmark::State& state, const core::Structure& s, int threads) {
  state.counters["peak_bytes_per_atom"] = peakBytesPerAtom(s, threads);
  state.counters["threads"] = threads;
  for (auto _ : state)
    benchmark::DoNotOptimize(core::analyzeRingPercolation(s, core::AnalysisOptions{threads}));
  finish(state, s);
}

// Sheets in lattice order and shuffled (fixed seed); threads 0 = all the machine has.
void BM_AnalyzeSheet(benchmark::State& state) {
  core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  if (state.range(1) != 0) shuffleAtoms(s, 5);
  analyze(state, s, threadsOf(state.range(2)));
}

void BM_AnalyzeAnnealedOxideSheet(benchmark::State& state) {
  static const core::Structure s = tarvelo::bench::annealedOxideSheet();
  analyze(state, s, threadsOf(state.range(0)));
}

// One frame of 10^6 atoms (lattice order and shuffled) on N threads beside one thread, in turn
// within each repetition: the counters give the one-thread time and the speedup (one thread /
// N threads), whose targets are 1.85 on 2 threads and 10 on 15. N 0 = all the machine has.
void BM_LargeFrameSpeedup(benchmark::State& state) {
  core::Structure s = oxideSheet(1000000, groupShare, 1);
  if (state.range(0) != 0) shuffleAtoms(s, 5);
  const int threads = threadsOf(state.range(1));
  state.SetLabel(std::to_string(threads) + " threads beside 1");
  const auto seconds = [&](int t) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(core::analyzeRingPercolation(s, core::AnalysisOptions{t}));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double one = 0.0, many = 0.0;
  for (auto _ : state) {
    one = seconds(1);
    many = seconds(threads);
    state.SetIterationTime(many);
  }
  state.counters["one_thread_ms"] = one * 1e3;
  state.counters["speedup"] = one / many;
}

// Atoms piled at one point (with a stray atom far away: the sparse search) are refused; next to
// BM_AnalyzeSheet of as many atoms, the refusal should cost a fraction of a real analysis.
void BM_RefuseCoincidentAtoms(benchmark::State& state) {
  core::Structure s;
  s.atoms.assign(static_cast<std::size_t>(state.range(0)), core::Atom{6, {1.0, 2.0, 3.0}});
  if (state.range(1) != 0) s.atoms.back().position = {1.0, 2.0, 1e6};
  for (auto _ : state) {
    try {
      core::analyzeRingPercolation(s, core::AnalysisOptions{threadsOf(state.range(2))});
      state.SkipWithError("the frame was not refused");
    } catch (const std::runtime_error&) {
    }
  }
  finish(state, s);
}

/// The bare pass against every pair of atoms of a small sheet, shuffled: it counts what it claims to.
bool barePassCountsEveryPair() {
  core::Structure s = oxideSheet(2000, groupShare, 3);
  shuffleAtoms(s, 2);
  const std::array<double, 3> length{s.cell.a.x, s.cell.b.y, s.cell.c.z};
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
      core::Vec3 v = s.atoms[j].position - s.atoms[i].position;
      for (int k = 0; k < 3; ++k)
        if (s.cell.pbc[k]) (&v.x)[k] -= std::round((&v.x)[k] / length[k]) * length[k];
      pairs += v.x * v.x + v.y * v.y + v.z * v.z < 1.75 * 1.75;
    }
  tarvelo::bench::BareCellList bare;
  return bare.countPairs(s, 1.75) == pairs;
}

// The whole analysis on one thread beside the floor it is measured against: a warm bare
// cell-list pass over the same frame counting the pairs within 1.75 Å. Argument 2: 0 for the
// bare pass, 1 for analyzeRingPercolation, 2 for it with one workspace kept from call to call, as
// a trajectory's frames are analysed.
void BM_AnalysisBesideBarePass(benchmark::State& state) {
  static const bool checked = barePassCountsEveryPair();
  if (!checked) {
    state.SkipWithError("the bare pass miscounts the pairs of a small sheet");
    return;
  }
  core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  if (state.range(1) != 0) shuffleAtoms(s, 5);
  if (state.range(2) == 0) {
    state.SetLabel("bare cell-list pass");
    tarvelo::bench::BareCellList bare;
    std::size_t pairs = bare.countPairs(s, 1.75);
    for (auto _ : state) benchmark::DoNotOptimize(pairs = bare.countPairs(s, 1.75));
    state.counters["pairs"] = static_cast<double>(pairs);
  } else if (state.range(2) == 1) {
    state.SetLabel("analyzeRingPercolation");
    for (auto _ : state) benchmark::DoNotOptimize(core::analyzeRingPercolation(s, core::AnalysisOptions{1}));
  } else {
    state.SetLabel("analyzeRingPercolation, one workspace");
    core::AnalysisWorkspace workspace;
    for (auto _ : state)
      benchmark::DoNotOptimize(core::analyzeRingPercolation(s, core::AnalysisOptions{1}, workspace));
  }
  finish(state, s);
}

// The analysis with what a run may ask beyond it, side by side on one thread with one workspace
// kept between calls, as the analyzer runs it. Argument 2: 0 the plain analysis, 1 with the
// chemistry census, 2 with the oxygen intact rule, 3 with the pristine one, 4 with a C-O bond
// cut-off of 1.6 Å (inside the rule's search radius: the cost of the pair table alone), 5 with
// C-C 1.85 Å (a longer reach, and so more bonds to check).
void BM_AnalysisWithOptions(benchmark::State& state) {
  core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  if (state.range(1) != 0) shuffleAtoms(s, 5);
  core::AnalysisOptions options;
  const char* labels[] = {"plain", "chemistry", "intact-rule oxygen", "intact-rule pristine",
                          "bond-cutoff C-O=1.6", "bond-cutoff C-C=1.85"};
  state.SetLabel(labels[state.range(2)]);
  switch (state.range(2)) {
    case 1: options.chemistry = true; break;
    case 2: options.intactRule = core::IntactRule::Oxygen; break;
    case 3: options.intactRule = core::IntactRule::Pristine; break;
    case 4: options.bondCutoffs = core::parseBondCutoffs("C-O=1.6"); break;
    case 5: options.bondCutoffs = core::parseBondCutoffs("C-C=1.85"); break;
    default: break;
  }
  core::AnalysisWorkspace workspace;
  for (auto _ : state) benchmark::DoNotOptimize(core::analyzeRingPercolation(s, options, workspace));
  finish(state, s);
}

// The phases of the analysis one by one, each on the output of the ones before (made once), one
// thread: 0 the bond network, 1 the groups, 2 the six-ring search (the rings only collected), 3 the
// domains' components over every bond of an intact ring, 4 the whole analysis. Each phase works
// as it does inside the analysis: the lists as found, the arrays from a workspace kept between
// calls. What the whole takes beyond the sum of the phases is the rings' placing and the domains'
// numbering.
void BM_AnalysisPhases(benchmark::State& state) {
  using namespace tarvelo::core;
  using detail::BondNetwork;
  using detail::bondRadiusFactor;
  using detail::BufferPool;
  using detail::buildBondNetwork;
  using detail::detectGroups;
  using detail::forEachRing;
  using detail::joinEdges;
  using detail::LargeBuffer;
  using detail::ListOrder;
  using detail::RingAtoms;
  using detail::RingEdges;
  using detail::withImageComponents;
  Structure s = oxideSheet(state.range(0), groupShare, 1);
  if (state.range(1) != 0) shuffleAtoms(s, 5);
  AnalysisWorkspace workspace;
  BufferPool* pool = &detail::poolOf(workspace);
  const BondNetwork network = buildBondNetwork(s, bondRadiusFactor, 1, ListOrder::AsFound);
  const LargeBuffer<std::int8_t> kind = detectGroups(network, nullptr, 1);
  std::vector<RingAtoms> rings;
  LargeBuffer<std::uint8_t> inIntactRing(network.edges.size(), 0);
  const auto collect = [&](std::size_t, const RingAtoms& input, const RingAtoms& atoms,
                           const RingEdges& edges) {
    rings.push_back(input);
    bool intact = true;
    for (std::int32_t a : atoms) intact = intact && kind[static_cast<std::size_t>(a)] == -1;
    if (intact)
      for (const BondNetwork::Edge* e : edges)
        inIntactRing[static_cast<std::size_t>(e - network.edges.data())] = 1;
  };
  forEachRing(network, 1, collect);
  const char* names[] = {"bond network", "groups", "six-ring search", "domain components", "whole analysis"};
  state.SetLabel(names[state.range(2)]);
  for (auto _ : state) {
    switch (state.range(2)) {
      case 0:
        benchmark::DoNotOptimize(buildBondNetwork(s, bondRadiusFactor, 1, ListOrder::AsFound, pool));
        pool->sweep();
        break;
      case 1:
        benchmark::DoNotOptimize(detectGroups(network, nullptr, 1, pool));
        pool->sweep();
        break;
      case 2:
        rings.clear();
        forEachRing(network, 1, collect);
        break;
      case 3:
        withImageComponents(network, 1, pool, [&](auto& components) {
          joinEdges(components, network, 1, [&](std::size_t, std::size_t k) { return inIntactRing[k] != 0; });
          benchmark::DoNotOptimize(components);
        });
        pool->sweep();
        break;
      default: benchmark::DoNotOptimize(analyzeRingPercolation(s, AnalysisOptions{1}, workspace));
    }
  }
  finish(state, s);
  state.counters["per_atom"] =
      benchmark::Counter(static_cast<double>(s.atoms.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// Rectangular graphene of about atomCount carbons with every `spacing`-th bond along y, in every
/// other row of cells, turned by 90° about its middle: Stone-Wales defects far enough apart that
/// each is one, unrelaxed but bonded as the turn means.
core::Structure stoneWalesSheet(std::int64_t atomCount, int spacing) {
  const double d = 1.42, a = std::sqrt(3.0) * d;
  // A whole number of defect columns and rows, so that the cell's edges keep them as far apart.
  const int step = 2 * spacing;
  const int side = step * static_cast<int>(std::ceil(std::sqrt(static_cast<double>(atomCount) / 4.0) / step));
  core::Structure s;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const core::Vec3 origin{i * a, j * 3 * d, 0};
      core::Vec3 lower = origin + core::Vec3{a / 2, d / 2, 0}, upper = origin + core::Vec3{a / 2, 1.5 * d, 0};
      if (j % 2 == 0 && i % spacing == 0) {
        // The bond between the cell's second and third atoms, turned.
        const core::Vec3 middle = (lower + upper) * 0.5;
        lower = middle - core::Vec3{d / 2, 0, 0};
        upper = middle + core::Vec3{d / 2, 0, 0};
      }
      s.addAtom({6, origin});
      s.addAtom({6, lower});
      s.addAtom({6, upper});
      s.addAtom({6, origin + core::Vec3{0, 2 * d, 0}});
    }
  s.cell.a = {side * a, 0, 0};
  s.cell.b = {0, side * 3 * d, 0};
  s.cell.c = {0, 0, 20.0};
  s.cell.pbc = {true, true, false};
  return s;
}

// Defect recognition on top of the ring statistics up to size 12, side by side: argument 1 is 0
// for the graphene-oxide sheet, 1 for a sheet with a Stone-Wales defect per 64 carbons; argument
// 2 is 0 for findShortestPathRings alone, 1 for it and findRingDefects.
void BM_DefectsBesideRingStatistics(benchmark::State& state) {
  const core::Structure s = state.range(1) == 0 ? oxideSheet(state.range(0), groupShare, 1)
                                                : stoneWalesSheet(state.range(0), 8);
  const bool defects = state.range(2) == 1;
  state.SetLabel(defects ? "findShortestPathRings(12) + findRingDefects" : "findShortestPathRings(12)");
  std::int64_t found = 0;
  for (auto _ : state) {
    const core::RingStatistics rings = core::findShortestPathRings(s, 12);
    if (defects) {
      const core::RingDefects d = core::findRingDefects(rings);
      found = d.counts[0];
      benchmark::DoNotOptimize(d);
    }
    benchmark::DoNotOptimize(rings);
  }
  finish(state, s);
  state.counters["stone_wales"] = static_cast<double>(found);
}

// The analysis with the bond distributions from its own bond search beside the analysis alone,
// both through one workspace kept from call to call: argument 1 is 0 alone, 1 with them.
void BM_DistributionsBesideAnalysis(benchmark::State& state) {
  core::Structure s = oxideSheet(state.range(0), groupShare, 1);
  shuffleAtoms(s, 2);
  const bool distributions = state.range(1) == 1;
  state.SetLabel(distributions ? "analyzeRingPercolation + distributions" : "analyzeRingPercolation");
  core::AnalysisWorkspace workspace;
  core::AnalysisOptions options{1};
  options.distributions = distributions;
  std::int64_t angles = 0;
  for (auto _ : state) {
    const core::RingPercolationReport report = core::analyzeRingPercolation(s, options, workspace);
    if (report.distributions) angles = report.distributions->bondAngles.total();
    benchmark::DoNotOptimize(report);
  }
  finish(state, s);
  state.counters["angles"] = static_cast<double>(angles);
}

#define SIZES RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FindNeighbourPairs)
    ->ArgNames({"atoms", "shuffled"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCarbonGraph)->SIZES;
BENCHMARK(BM_FindCarbonRings)->SIZES;
BENCHMARK(BM_AnalyzeRingPercolation)->SIZES;
BENCHMARK(BM_RingStatisticsBesideAnalysis)
    ->ArgNames({"atoms", "statistics"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DefectsBesideRingStatistics)
    ->ArgNames({"atoms", "defective", "defects"})
    ->ArgsProduct({{100000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DistributionsBesideAnalysis)
    ->ArgNames({"atoms", "distributions"})
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AnalysisBesideBarePass)
    ->ArgNames({"atoms", "shuffled", "analysis"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AnalysisWithOptions)
    ->ArgNames({"atoms", "shuffled", "options"})
    ->ArgsProduct({{100000}, {0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AnalysisPhases)
    ->ArgNames({"atoms", "shuffled", "phase"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AnalyzeSheet)
    ->ArgNames({"atoms", "shuffled", "threads"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LargeFrameSpeedup)
    ->ArgNames({"shuffled", "threads"})
    ->ArgsProduct({{0, 1}, {2, 4, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RefuseCoincidentAtoms)
    ->ArgNames({"atoms", "sparse", "threads"})
    ->ArgsProduct({{1000000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AnalyzeAnnealedOxideSheet)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
