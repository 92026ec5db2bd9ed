// Writes a 10^6-atom entry and reads it back. Reading should reach 10^6 atoms per second on
// one core, and its peak memory should be the result's, not a copy of the file.
#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/pdbx/pdbx_writer.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace tarvelo::core;

// Shared by the generator, the atom-count check and the throughput figures, which must agree.
constexpr int kAtoms = 1'000'000;

// A protein-like entry: residues of five atoms in chains of 1000 residues, with a cell.
Structure makeEntry() {
  static const char* const residues[] = {"ALA", "GLY", "SER", "LEU", "HOH"};
  static const char* const names[] = {"N", "CA", "C", "O", "CB"};
  static const int elements[] = {7, 6, 6, 8, 6};
  Structure s;
  s.atoms.reserve(kAtoms);
  std::vector<ResidueInfo> labels;
  labels.reserve(kAtoms);
  for (int i = 0; i < kAtoms; ++i) {
    // Atom 5003 falls in residue 1000, which gives chain B, residue number 1, ALA, atom O. Chain
    // letters start again at A after 26 chains, that is 130,000 atoms.
    const int residue = i / 5;
    // The periods 977, 89 and 13 are distinct primes with product 1,130,389, more than kAtoms, so
    // no two atoms get the same coordinates.
    s.addAtom({elements[i % 5], {(i % 977) * 0.731 - 300.0, (i % 89) * 3.17 - 140.0, (i % 13) * 11.9}});
    labels.push_back({std::string(1, static_cast<char>('A' + (residue / 1000) % 26)), residues[residue % 5],
                      residue % 1000 + 1, names[i % 5]});
  }
  s.setAtomLabels(std::move(labels));
  s.cell.a = {712.5, 0, 0};
  s.cell.b = {0, 283.0, 0};
  s.cell.c = {0, 0, 156.25};
  return s;
}

const std::string& entryPath() {
  // The process id keeps simultaneous runs from overwriting each other's file.
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("tarvelo_bench_pdbx_" + std::to_string(::getpid()) + ".cif"))
          .string();
  return path;
}

// Resident and peak resident memory of the process, in kB, from /proc/self/status.
long statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon makes the whole field name match. stol skips the blanks before the number and
    // stops at the unit; a field that is not found gives -1.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// On Linux, writing 5 here lowers VmHWM to the current resident size, so a later peak belongs to
// what ran since.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_WritePdbx(benchmark::State& state) {
  const Structure entry = makeEntry();
  for (auto _ : state) writePdbxFile(entry, entryPath());
  state.SetItemsProcessed(state.iterations() * kAtoms);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(entryPath())) / 1e6;
}
BENCHMARK(BM_WritePdbx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPdbx(benchmark::State& state) {
  // Writes its own input, so it does not depend on BM_WritePdbx having run; the temporary
  // structure is gone before memory is measured.
  writePdbxFile(makeEntry(), entryPath());
  double resultMB = 0;
  double peakGrowthMB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeakMemory();
    const long before = statusKilobytes("VmRSS");
    state.ResumeTiming();
    const Structure s = readPdbxFile(entryPath());
    state.PauseTiming();
    if (s.atoms.size() != static_cast<std::size_t>(kAtoms)) state.SkipWithError("wrong atom count");
    // Taken while s is still alive. With 200,000 kB before and a peak of 320,000 kB, the growth is
    // 120 MB; the last iteration's value is reported.
    peakGrowthMB = static_cast<double>(statusKilobytes("VmHWM") - before) / 1e3;
    // Capacity counts reserved but unused slots too; heap memory owned by the elements themselves
    // is not included.
    resultMB = static_cast<double>(s.atoms.capacity() * sizeof(Atom) +
                                   s.atomLabels.capacity() * sizeof(ResidueInfo)) /
               1e6;
    // The timer must be running again when the iteration ends, so destroying s is timed as well.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAtoms);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(entryPath())) / 1e6;
  state.counters["result_MB"] = resultMB;
  state.counters["peak_growth_MB"] = peakGrowthMB;
  std::remove(entryPath().c_str());
}
BENCHMARK(BM_ReadPdbx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
