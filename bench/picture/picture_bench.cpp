#include "analysis/oxide_sheet.hpp"
#include "fastest_repetition.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/picture/course_chart.hpp"
#include "tarvelo/picture/detail/sheet_projection.hpp"
#include "tarvelo/picture/detail/stacked_sheets.hpp"
#include "tarvelo/picture/detail/tube_unrolling.hpp"
#include "tarvelo/picture/ring_network_picture.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ostream>
#include <streambuf>

// The picture of a frame against the analysis of the same frame: run together, the ratio of their
// times is what matters on a shared machine.
namespace {

using tarvelo::bench::oxideSheet;
namespace core = tarvelo::core;

constexpr double groupShare = 0.1;

/// Argument 15012: the annealed-like graphene-oxide sheet of that many atoms (holes, four group
/// kinds, shuffled atoms); otherwise a regular oxide sheet of about that many atoms.
core::Structure frameOf(std::int64_t atoms) {
  return atoms == 15012 ? tarvelo::bench::annealedOxideSheet() : oxideSheet(atoms, groupShare, 1);
}

void finish(benchmark::State& state, const core::Structure& s) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.atoms.size()));
  state.counters["atoms"] = static_cast<double>(s.atoms.size());
}

void BM_Analysis(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(core::analyzeRingPercolation(s));
  finish(state, s);
}

void BM_PerAtomView(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  const core::RingPercolationReport report = core::analyzeRingPercolation(s);
  for (auto _ : state) benchmark::DoNotOptimize(core::ringPercolationAtoms(s, report));
  finish(state, s);
}

// The analysis and the per-atom view of an output such as the picture: the view made afterwards
// from the report (a second bond search) against both from one bond search.
void BM_AnalysisThenPerAtomView(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  for (auto _ : state) {
    const core::RingPercolationReport report = core::analyzeRingPercolation(s);
    benchmark::DoNotOptimize(core::ringPercolationAtoms(s, report));
  }
  finish(state, s);
}

void BM_AnalysisWithPerAtomView(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(core::analyzeRingPercolationWithAtoms(s));
  finish(state, s);
}

void BM_Picture(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  const core::RingPercolationReport report = core::analyzeRingPercolation(s);
  const core::RingPercolationAtoms atoms = core::ringPercolationAtoms(s, report);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string svg = core::ringNetworkSvg(s, report, atoms);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  finish(state, s);
  state.counters["kB"] = static_cast<double>(bytes) / 1000.0;
}

// What the picture spends each frame on finding stacked sheets and on testing for a tube, to be
// set against BM_Picture of the same run. A sheet whose carbons lie within 1.5 Å along the normal
// skips the first and within 2 Å the second (the picture does not call unrolledTube then): this
// measures the test itself, as a rougher sheet would pay it.
void BM_StackedSheets(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  const core::RingPercolationReport report = core::analyzeRingPercolation(s);
  const core::detail::CarbonNetworks networks = core::detail::carbonNetworks(s, report);
  const core::detail::SheetProjection view = core::detail::sheetProjection(s, networks);
  for (auto _ : state) benchmark::DoNotOptimize(core::detail::stackedSheets(s, networks, view));
  finish(state, s);
}

// Making the carbon networks whole, which the picture does for every periodic frame.
void BM_CarbonNetworks(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  const core::RingPercolationReport report = core::analyzeRingPercolation(s);
  for (auto _ : state) benchmark::DoNotOptimize(core::detail::carbonNetworks(s, report));
  finish(state, s);
}

void BM_TubeTest(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  const core::RingPercolationReport report = core::analyzeRingPercolation(s);
  const core::detail::CarbonNetworks networks = core::detail::carbonNetworks(s, report);
  for (auto _ : state) benchmark::DoNotOptimize(core::detail::unrolledTube(s, report, networks));
  finish(state, s);
}

/// Takes whatever is written and keeps nothing.
struct DiscardingBuffer : std::streambuf {
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

// The picture written to a stream, as the analyzer's file output would be, without the text as a
// whole in memory.
void BM_PictureToStream(benchmark::State& state) {
  const core::Structure s = frameOf(state.range(0));
  const core::RingPercolationAnalysis analysis = core::analyzeRingPercolationWithAtoms(s);
  DiscardingBuffer buffer;
  std::ostream out(&buffer);
  for (auto _ : state) core::writeRingNetworkSvg(out, s, analysis.report, analysis.atoms);
  finish(state, s);
}

void BM_CourseChart(benchmark::State& state) {
  std::vector<core::CoursePoint> points(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].frame = static_cast<std::int64_t>(i);
    points[i].intactFraction = 1.0 - static_cast<double>(i) / static_cast<double>(points.size());
    points[i].sp2Fraction = 1.0 - 0.5 * static_cast<double>(i) / static_cast<double>(points.size());
    points[i].largestDomainShare =
        std::max(0.0, 1.0 - 2.0 * static_cast<double>(i) / static_cast<double>(points.size()));
    points[i].periodic = {true, true, false};
    points[i].percolates = {i < points.size() / 2, i < points.size() / 3, false};
  }
  for (auto _ : state) benchmark::DoNotOptimize(core::courseChartSvg(points));
  state.counters["frames"] = static_cast<double>(points.size());
}

#define SIZES                         \
  Arg(15012)                          \
      ->Arg(100000)                   \
      ->Unit(benchmark::kMillisecond) \
      ->Repetitions(5)                \
      ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
BENCHMARK(BM_Analysis)->SIZES;
BENCHMARK(BM_PerAtomView)->SIZES;
BENCHMARK(BM_AnalysisThenPerAtomView)->SIZES;
BENCHMARK(BM_AnalysisWithPerAtomView)->SIZES;
BENCHMARK(BM_Picture)->SIZES;
BENCHMARK(BM_PictureToStream)->SIZES;
BENCHMARK(BM_StackedSheets)->SIZES;
BENCHMARK(BM_CarbonNetworks)->SIZES;
BENCHMARK(BM_TubeTest)->SIZES;
BENCHMARK(BM_CourseChart)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
