// Where the analyzer's time goes on a long trajectory: ase's reader, the conversion of its
// Atoms objects to structures, and the analysis. Writes a 100-frame extended-XYZ trajectory
// of a periodic graphene-oxide sheet of about 10^4 atoms first (with ase, in a temporary file).
#include "ase/oxide_sheet_frames.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/python_runtime.hpp"

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace py = pybind11;
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;
using tarvelo::core::detail::structureFromAtoms;

namespace {

// The static is initialised on the first call, which runs the script and writes the file; later
// calls only return the path. The first call therefore needs a running interpreter.
std::string trajectoryPath() {
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / "tarvelo-bench-go-sheet.extxyz").string();
    py::dict scope;
    scope["path"] = file;
    // The shared script reads this name from the scope, so it must be set. Zero leaves the atoms
    // exactly on their lattice sites.
    scope["jitter"] = 0.0;
    runPythonScript(std::string(tarvelo::bench::oxideSheetFramesScript) + R"(
      from ase.io import write
      write(path, frames, format="extxyz")
    )",
                    scope);
    return file;
  }();
  return path;
}

// The index ":" asks for all frames as a list; without it ase returns only the last one.
py::list readWithAse() {
  return py::module_::import("ase.io").attr("read")(trajectoryPath(), py::arg("index") = ":");
}

void BM_AseRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readWithAse().ptr());
  state.counters["frames/s"] =
      benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertToStructures(benchmark::State& state) {
  // Read once before the loop, so the timing covers the conversion and not ase's reader.
  const py::list frames = readWithAse();
  std::size_t atoms = 0;
  for (auto _ : state) {
    Trajectory trajectory;
    for (const py::handle frame : frames) trajectory.push_back(structureFromAtoms(frame));
    // The first frame stands for all, since each has the same size: 8800 carbons, 880 oxygens and
    // 880 hydrogens, or 1,056,000 atoms over 100 frames.
    atoms += trajectory.size() * trajectory.front().atoms.size();
    benchmark::DoNotOptimize(trajectory.data());
  }
  state.counters["atoms/s"] = benchmark::Counter(static_cast<double>(atoms), benchmark::Counter::kIsRate);
}

void BM_AnalyzeTrajectory(benchmark::State& state) {
  Trajectory trajectory;
  // Both reading and conversion finish before the timed loop, which leaves the analysis alone in
  // it.
  for (const py::handle frame : readWithAse()) trajectory.push_back(structureFromAtoms(frame));
  for (auto _ : state) benchmark::DoNotOptimize(analyzeTrajectory(trajectory).data());
  state.counters["atoms/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * trajectory.size() * trajectory.front().atoms.size()),
      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AseRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertToStructures)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnalyzeTrajectory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Declared first, so that the interpreter runs before any benchmark calls Python and outlives
  // the rest of main.
  PythonRuntime runtime;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // This must stay within the runtime's lifetime: when a filter selects no benchmark, it is the
  // first call and runs the script.
  std::remove(trajectoryPath().c_str());
  return 0;
}
