// The analyzer end to end, as users run it: a 100-frame extended-XYZ trajectory of about 10^4
// atoms per frame read by the native reader and, side by side, through ASE (TARVELO_READER=ase);
// its time on 2,000 frames of that size beside its own reader alone; its peak memory on those
// 2,000 frames against a single frame, and on 10^6 one-atom frames against 10^3. Each run is a
// new process; the files are written once into the temporary directory and removed at the end.
#include "fastest_repetition.hpp"
#include "sheet_trajectory.hpp"

#include "tarvelo/io/trajectory_frames.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

/// One carbon atom a frame: the least a frame costs, so that what a run keeps of each frame shows.
void writeTinyFrames(const std::string& path, int frames) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("Could not write '" + path + "'.");
  for (int k = 0; k < frames; ++k) std::fputs("1\n\nC 0 0 0\n", out);
  if (std::fclose(out) != 0) throw std::runtime_error("Could not write '" + path + "'.");
}

struct Files {
  std::string hundred =
      (std::filesystem::temp_directory_path() / "tarvelo-bench-analyzer-100.extxyz").string();
  std::string single = (std::filesystem::temp_directory_path() / "tarvelo-bench-analyzer-1.extxyz").string();
  std::string long_ =
      (std::filesystem::temp_directory_path() / "tarvelo-bench-analyzer-2000.extxyz").string();
  std::string tinyThousand = (std::filesystem::temp_directory_path() / "tarvelo-bench-tiny-1e3.xyz").string();
  std::string tinyMillion = (std::filesystem::temp_directory_path() / "tarvelo-bench-tiny-1e6.xyz").string();
};
const Files files;

struct ChildUsage {
  long peakKiB = 0;
  double cpuSeconds = 0.0;  ///< user and system
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

/// Runs the analyzer on the file with its report to /dev/null, on the given number of threads
/// (0: its default) and with the further options; returns what the child used.
ChildUsage runAnalyzer(const std::string& path, bool throughAse, int threads = 0,
                       std::vector<std::string> options = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TARVELO_READER=", 0) != 0) environment.push_back(*e);
  if (throughAse) environment.push_back("TARVELO_READER=ase");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = TARVELO_ANALYZER, file = path, quiet = "--no-progress", threadsOption = "--threads",
              threadCount = std::to_string(threads);
  std::vector<char*> argv{program.data(), file.data(), quiet.data()};
  if (threads > 0) argv.insert(argv.end(), {threadsOption.data(), threadCount.data()});
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("Could not start the analyzer.");
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("The analyzer failed on " + path);
  return {usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_AnalyzerEndToEnd(benchmark::State& state) {
  const bool throughAse = state.range(0) == 1;
  state.SetLabel(throughAse ? "TARVELO_READER=ase" : "native reader");
  for (auto _ : state) runAnalyzer(files.hundred, throughAse);
  state.counters["atoms/s"] = benchmark::Counter(100.0 * 10560 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyzerEndToEnd)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);

void BM_AnalyzerPeakMemory(benchmark::State& state) {
  const bool single = state.range(0) == 1;
  state.SetLabel(single ? "1 frame" : "2000 frames");
  long peak = 0;
  for (auto _ : state) peak = std::max(peak, runAnalyzer(single ? files.single : files.long_, false).peakKiB);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
// The analyzer on the 2,000-frame file beside its own reader alone, which reads every frame as the
// analyzer does and nothing more: 0 the reader in this process (CPU time), 1 the analyzer on one
// thread (the child's CPU time), 2 the analyzer on two threads (wall time).
void BM_AnalyzerBesideReader(benchmark::State& state) {
  const char* labels[] = {"reader alone, CPU time", "analyzer --threads 1, CPU time",
                          "analyzer --threads 2, wall time"};
  state.SetLabel(labels[state.range(0)]);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      const double start = processCpuSeconds();
      auto frames = tarvelo::core::openTrajectory(files.long_, {}, nullptr);
      tarvelo::core::Structure frame;
      while (frames->next(frame)) benchmark::DoNotOptimize(frame.atoms.data());
      state.SetIterationTime(processCpuSeconds() - start);
    } else if (state.range(0) == 1) {
      state.SetIterationTime(runAnalyzer(files.long_, false, 1).cpuSeconds);
    } else {
      const auto start = std::chrono::steady_clock::now();
      runAnalyzer(files.long_, false, 2);
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
}
BENCHMARK(BM_AnalyzerBesideReader)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_AnalyzerPeakMemory)->Arg(1)->Arg(2000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Peak memory over 10^3 and 10^6 one-atom frames, JSON (0) and CSV (1) report on standard output:
// the report is staged in a file as the frames come, so the two should be alike.
void BM_AnalyzerPeakMemoryOverFrames(benchmark::State& state) {
  const bool million = state.range(0) == 1000000;
  const bool csv = state.range(1) == 1;
  state.SetLabel(std::string(million ? "10^6" : "10^3") + " one-atom frames, " + (csv ? "CSV" : "JSON"));
  long peak = 0;
  for (auto _ : state)
    peak = std::max(peak, runAnalyzer(million ? files.tinyMillion : files.tinyThousand, false, 0,
                                      {"--report", csv ? "csv" : "json"})
                              .peakKiB);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_AnalyzerPeakMemoryOverFrames)
    ->ArgsProduct({{1000, 1000000}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tarvelo::bench::writeSheetTrajectory(files.hundred, 100);
  tarvelo::bench::writeSheetTrajectory(files.single, 1);
  tarvelo::bench::writeSheetTrajectory(files.long_, 2000);
  writeTinyFrames(files.tinyThousand, 1000);
  writeTinyFrames(files.tinyMillion, 1000000);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& path :
       {files.hundred, files.single, files.long_, files.tinyThousand, files.tinyMillion})
    std::filesystem::remove(path);
  return 0;
}
