// Preparing a large training set: 10^4 frames of 100 atoms with energy, forces and stress,
// one frame in ten an exact copy of another. Reading through ase is measured alone, so the
// per-frame work of the preparation shows as the difference.
#include "tarvelo/dataset/dataset_preparation.hpp"
#include "tarvelo/dataset/training_set_files.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/python_runtime.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace py = pybind11;
using namespace pybind11::literals;
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;

namespace {

// Keep this a multiple of ten: the script repeats a frame at each index ending in 9, and the
// duplicate check below expects exactly a tenth.
constexpr int frameCount = 10000;
constexpr int atomCount = 100;

// Writes the file on the first call and afterwards returns the stored path. The reference stays
// valid because the string is static. Python must be running for the first call.
const std::string& framesFile() {
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / "tarvelo-bench-frames.extxyz").string();
    // The script sees these entries as its global names, so the keys must match the names it uses.
    py::dict scope;
    scope["path"] = file;
    scope["nframes"] = frameCount;
    scope["natoms"] = atomCount;
    // Written as text directly: ase's writer would take longer than everything measured.
    runPythonScript(R"(
      import numpy as np
      rng = np.random.default_rng(7)
      symbols = np.array(['C', 'H', 'O', 'N'])[rng.integers(0, 4, natoms)]
      with open(path, 'w') as out:
          for f in range(nframes):
              source = f - 1 if f % 10 == 9 else f  # every tenth frame repeats the one before
              r = np.random.default_rng(source)
              pos = r.uniform(0, 12, (natoms, 3))
              forces = r.normal(0, 0.5, (natoms, 3))
              energy = -5.0 * natoms + r.normal()
              stress = ' '.join('%.8f' % s for s in r.normal(0, 0.01, 9))
              out.write('%d\nProperties=species:S:1:pos:R:3:forces:R:3 energy=%.10f stress="%s" '
                        'Lattice="12 0 0 0 12 0 0 0 12" pbc="T T T"\n' % (natoms, energy, stress))
              rows = np.hstack([pos, forces])
              out.write(''.join('%s %.8f %.8f %.8f %.8f %.8f %.8f\n' % (s, *row)
                                for s, row in zip(symbols, rows)))
    )",
                    scope);
    return file;
  }();
  return path;
}

void BM_AseRead(benchmark::State& state) {
  // The import and attribute lookup happen once, outside the timed loop.
  const py::object read = py::module_::import("ase.io").attr("read");
  for (auto _ : state) {
    const py::object frames = read(framesFile(), "index"_a = ":");
    benchmark::DoNotOptimize(frames.ptr());
  }
  state.counters["frames"] = frameCount;
}

void BM_PrepareDataset(benchmark::State& state) {
  // Asking for the path here has the file written before this benchmark's timing starts.
  const std::vector<DatasetSource> sources = {{framesFile(), "md", true, "Bulk"}};
  for (auto _ : state) {
    const PreparedDataset dataset =
        prepareDataset(sources, "REF_energy", "REF_forces", "REF_stress", "", 10.0, true, true, true);
    // Frame 9 is generated from seed 8, like frame 8, and the element symbols are shared by all
    // frames, so the two are identical. That makes 1000 duplicates in 10000 frames; any other
    // count marks the run as failed instead of reporting its time.
    if (dataset.duplicateCount != frameCount / 10) state.SkipWithError("unexpected duplicate count");
    benchmark::DoNotOptimize(dataset.frames.data());
  }
  state.counters["frames"] = frameCount;
}

void BM_WriteDatasetSplits(benchmark::State& state) {
  // Prepared before the loop, so that only the writing is timed.
  const PreparedDataset dataset = prepareDataset({{framesFile(), "md", true, "Bulk"}}, "REF_energy",
                                                 "REF_forces", "REF_stress", "", 10.0, true, true, true);
  std::vector<int> train, valid, test;
  // Deals the frame indices out 8:1:1. Of frames 0 to 19, 0 and 10 go to validation, 1 and 11 to
  // test, and the other 16 to training.
  for (int i = 0; i < static_cast<int>(dataset.frames.size()); ++i)
    (i % 10 == 0 ? valid : i % 10 == 1 ? test : train).push_back(i);
  const std::string directory = (std::filesystem::temp_directory_path() / "tarvelo-bench-splits").string();
  // Each iteration writes to the same directory, which is deleted only after the timing ends.
  for (auto _ : state) writeDatasetSplits(dataset, train, valid, test, directory);
  std::filesystem::remove_all(directory);
  // Counts the frames the preparation returned, which is what was written, rather than assuming
  // frameCount.
  state.counters["frames"] = static_cast<double>(dataset.frames.size());
}

// One iteration each: a single pass over the whole file is the unit measured, so the library does
// not look for a repeat count.
BENCHMARK(BM_AseRead)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PrepareDataset)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteDatasetSplits)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the benchmarks and the final framesFile() call, since both can run Python.
  PythonRuntime runtime;
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows; anything left is an error, and the program ends before
  // a frame file is written.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(framesFile().c_str());
  return 0;
}
