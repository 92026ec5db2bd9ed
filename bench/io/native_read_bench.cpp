// Reading a 100-frame trajectory of about 10^4 atoms per frame, side by side: the native
// readers, ase.io.read on the same file, and `cat FILE > /dev/null` for the speed of the bytes.
// The files (extended XYZ written by ase, and a LAMMPS text dump with atoms out of id order as
// parallel runs write them) are made once in the temporary directory.
#include "ase/oxide_sheet_frames.hpp"
#include "fastest_repetition.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/python_runtime.hpp"

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;

namespace {

// Two forms of the same frames, so that index 0 or 1 changes the format to parse and not the
// atoms.
struct Files {
  std::string extxyz;
  std::string dump;
};

// Writes both files on the first call; later calls return the same paths without writing again.
// That first call runs Python, so the interpreter must already be up.
const Files& files() {
  static const Files made = [] {
    const auto dir = std::filesystem::temp_directory_path();
    Files f{(dir / "tarvelo-bench-read.extxyz").string(), (dir / "tarvelo-bench-read.lammpstrj").string()};
    py::dict scope;
    scope["extxyz"] = f.extxyz;
    scope["dump"] = f.dump;
    scope["jitter"] = 0.02;
    // The script sees the entries of scope as its variables. In the dump, order shuffles the rows
    // while id, type and position stay together: if order starts with 2, the first row has id 3
    // and the type and position of atom 2. Timesteps run 0, 100, 200 and so on. An element other
    // than C, O or H has no entry in types and stops the script with a KeyError.
    runPythonScript(std::string(tarvelo::bench::oxideSheetFramesScript) + R"(
      from ase.io import write
      write(extxyz, frames, format="extxyz")
      types = {6: 1, 8: 2, 1: 3}
      with open(dump, "w") as out:
          for step, atoms in enumerate(frames):
              lx, ly, lz = atoms.cell.lengths()
              out.write("ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n%d\n" % (100 * step, len(atoms)))
              out.write("ITEM: BOX BOUNDS pp pp ff\n0 %.8g\n0 %.8g\n0 %.8g\n" % (lx, ly, lz))
              out.write("ITEM: ATOMS id type x y z\n")
              order = rng.permutation(len(atoms))
              rows = np.column_stack([order + 1, [types[z] for z in atoms.numbers[order]], atoms.positions[order]])
              out.write("\n".join("%d %d %.8g %.8g %.8g" % tuple(r) for r in rows) + "\n")
    )",
                    scope);
    return f;
  }();
  return made;
}

const std::string& pathOf(int which) { return which == 0 ? files().extxyz : files().dump; }
const char* formatOf(int which) { return which == 0 ? "extxyz" : "lammps-dump-text"; }

// The caller passes atoms summed over all iterations, which the counter divides by the elapsed
// time. Bytes are instead the size of one file times the iterations, so each iteration must read
// the file exactly once.
void report(benchmark::State& state, double atoms) {
  state.counters["atoms/s"] = benchmark::Counter(atoms, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(pathOf(state.range(0)))));
}

void BM_NativeRead(benchmark::State& state) {
  const std::string& path = pathOf(state.range(0));
  double atoms = 0;
  for (auto _ : state) {
    // Opened anew in each iteration, because the loop runs the source to its end; the time
    // therefore includes opening.
    auto source = detail::openNativeFrames(path, formatOf(state.range(0)), {});
    // One frame is filled again by each call to next, so the loop itself never gathers the
    // trajectory.
    Structure frame;
    while (source->next(frame)) atoms += static_cast<double>(frame.atoms.size());
    benchmark::DoNotOptimize(frame.atoms.data());
  }
  report(state, atoms);
}

void BM_AseRead(benchmark::State& state) {
  const std::string& path = pathOf(state.range(0));
  // Imported before the timed loop, so that loading the module does not count as reading.
  py::module_ io = py::module_::import("ase.io");
  double atoms = 0;
  for (auto _ : state) {
    // The index ":" asks for every frame as a list; without it ase.io.read returns only the last
    // one.
    py::list frames =
        io.attr("read")(path, py::arg("index") = ":", py::arg("format") = formatOf(state.range(0)));
    for (const py::handle frame : frames) atoms += static_cast<double>(py::len(frame));
  }
  report(state, atoms);
}

void BM_Cat(benchmark::State& state) {
  const std::string command = "cat '" + pathOf(state.range(0)) + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  report(state, 0);
}

// The bytes alone, in this process, for a CPU time to set beside the readers'.
void BM_ReadBytes(benchmark::State& state) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (auto _ : state) {
    std::FILE* file = std::fopen(pathOf(state.range(0)).c_str(), "rb");
    // A short read ends the loop: 2.5 MiB takes two full reads and one of half a MiB, and an exact
    // multiple of 1 MiB takes a last read of 0 bytes.
    while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
    }
    std::fclose(file);
    benchmark::DoNotOptimize(buffer.data());
  }
  report(state, 0);
}

// Argument 0 = extended XYZ, 1 = LAMMPS dump.
BENCHMARK(BM_Cat)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition);
BENCHMARK(BM_ReadBytes)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition);
BENCHMARK(BM_NativeRead)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition);
BENCHMARK(BM_AseRead)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition);

}  // namespace

int main(int argc, char** argv) {
  // Declared first so that it outlives every use of Python below, in files() and in BM_AseRead.
  PythonRuntime runtime;
  benchmark::Initialize(&argc, argv);
  // Makes the files now; otherwise the first benchmark to ask for a path would be timed writing
  // them.
  files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(files().extxyz.c_str());
  std::remove(files().dump.c_str());
  return 0;
}
