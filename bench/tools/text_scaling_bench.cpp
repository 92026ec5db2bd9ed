// The analyzer on a 2,000-frame extended XYZ trajectory and a LAMMPS text dump of the same frames
// (about 10^4 atoms each) at 1, 2, 4, 8 and all threads, side by side in each repetition with
// its own reader reading every frame alone in this process and with the analyzer on one thread.
// The counters: read_alone_s and one_thread_s, the floors; vs_read, the wall time over the read
// alone (its target on all cores: 0.35 of chemfiles' read, which took 1.23 times ours: 0.43);
// vs_ideal, the wall time times the threads over the one-thread time (target at most 1.3).
// TARVELO_BENCH_FRAMES sets another frame count; the files are written once into the
// temporary directory and removed at the end.
#include "fastest_repetition.hpp"
#include "sheet_trajectory.hpp"

#include "tarvelo/io/trajectory_frames.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int frameCount() {
  const char* text = std::getenv("TARVELO_BENCH_FRAMES");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 2000;
}

const std::string& pathOf(int format) {
  static const std::vector<std::string> paths = [] {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = "tarvelo-bench-text-scaling-" + std::to_string(frameCount());
    std::vector<std::string> made{(dir / (stem + ".extxyz")).string(), (dir / (stem + ".lammpstrj")).string()};
    tarvelo::bench::writeSheetTrajectory(made[0], frameCount());
    tarvelo::bench::writeSheetTrajectory(made[1], frameCount(), true);
    return made;
  }();
  return paths[static_cast<std::size_t>(format)];
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The analyzer's wall time on the file, its report to /dev/null.
double analyzerSeconds(const std::string& path, int threads) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = TARVELO_ANALYZER, file = path, quiet = "--no-progress", option = "--threads",
              count = std::to_string(threads);
  std::vector<char*> argv{program.data(), file.data(), quiet.data(), option.data(), count.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("Could not start the analyzer.");
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("The analyzer failed on " + path);
  return secondsSince(start);
}

/// The reader alone: every frame built, in this process, on one thread.
double readSeconds(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const auto frames = tarvelo::core::openTrajectory(path, {}, nullptr);
  tarvelo::core::Structure frame;
  while (frames->next(frame)) benchmark::DoNotOptimize(frame.atoms.data());
  return secondsSince(start);
}

void BM_TextAnalyzerScaling(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const int threads = state.range(1) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                                          : static_cast<int>(state.range(1));
  const std::string& path = pathOf(format);
  state.SetLabel(std::string(format == 0 ? "extended XYZ" : "LAMMPS dump") + ", --threads " +
                 std::to_string(threads));
  double read = 0.0, one = 0.0, wall = 0.0;
  for (auto _ : state) {
    read = readSeconds(path);
    one = threads == 1 ? 0.0 : analyzerSeconds(path, 1);
    wall = analyzerSeconds(path, threads);
    if (threads == 1) one = wall;
    state.SetIterationTime(wall);
  }
  state.counters["read_alone_s"] = read;
  state.counters["one_thread_s"] = one;
  state.counters["vs_read"] = wall / read;
  state.counters["vs_ideal"] = wall * threads / one;
}
BENCHMARK(BM_TextAnalyzerScaling)
    ->ArgNames({"format", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const int format : {0, 1}) std::filesystem::remove(pathOf(format));
  return 0;
}
