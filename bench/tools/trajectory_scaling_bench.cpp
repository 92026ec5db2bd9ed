// The analyzer on 2,000 frames of about 10^4 atoms, as extended XYZ, a LAMMPS text dump, XTC and
// DCD (the binary files written by MDAnalysis from the extended XYZ, the box set), at 1, 2, 4, 8
// and all threads, side by side in each repetition with its own reader reading every frame alone
// in this process and with the analyzer on one thread. The counters: read_alone_s and
// one_thread_s, the floors; vs_read, the wall time over the read alone (the text formats' target
// on all cores: 0.35 of chemfiles' read, which took 1.23 times ours: 0.43); vs_ideal, the wall
// time times the threads over the one-thread time (text: at most 1.3); speedup, the one-thread
// time over the wall time (binary: at least 1.9 on 2 threads, 13.5 on 15). TARVELO_BENCH_FRAMES
// sets another frame count; the files are written once into the temporary directory and removed
// at the end.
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

const char* formatNames[] = {"extended XYZ", "LAMMPS dump", "XTC", "DCD"};

/// The files of each format, and last the one-frame topology of the binary ones.
const std::vector<std::string>& paths() {
  static const std::vector<std::string> made = [] {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = (dir / ("tarvelo-bench-scaling-" + std::to_string(frameCount()))).string();
    std::vector<std::string> files{stem + ".extxyz", stem + ".lammpstrj", stem + ".xtc", stem + ".dcd",
                                   stem + "-topology.extxyz"};
    tarvelo::bench::writeSheetTrajectory(files[0], frameCount());
    tarvelo::bench::writeSheetTrajectory(files[1], frameCount(), true);
    tarvelo::bench::writeSheetTrajectory(files[4], 1);
    const std::string script =
        "import MDAnalysis as mda, sys, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "u = mda.Universe(sys.argv[1], format='XYZ')\n"
        "with mda.Writer(sys.argv[2], u.atoms.n_atoms) as xtc, mda.Writer(sys.argv[3], u.atoms.n_atoms) as dcd:\n"
        "    for ts in u.trajectory:\n"
        "        ts.dimensions = [122.97560733, 187.44, 20.0, 90, 90, 90]\n"
        "        xtc.write(u.atoms)\n"
        "        dcd.write(u.atoms)\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + files[0] + "' '" + files[2] + "' '" +
                                files[3] + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("MDAnalysis could not write the binary files.");
    return files;
  }();
  return made;
}

const std::string& pathOf(int format) { return paths()[static_cast<std::size_t>(format)]; }
bool binary(int format) { return format >= 2; }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The analyzer's wall time on the file of the format, its report to /dev/null.
double analyzerSeconds(int format, int threads) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words{TARVELO_ANALYZER, pathOf(format), "--no-progress", "--threads", std::to_string(threads)};
  if (binary(format)) words.insert(words.end(), {"--topology", paths().back()});
  const std::string& path = pathOf(format);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string& program = words[0];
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
double readSeconds(int format) {
  const auto start = std::chrono::steady_clock::now();
  tarvelo::core::TrajectoryRequest request;
  if (binary(format)) request.topology = paths().back();
  const auto frames = tarvelo::core::openTrajectory(pathOf(format), request, nullptr);
  tarvelo::core::Structure frame;
  while (frames->next(frame)) benchmark::DoNotOptimize(frame.atoms.data());
  return secondsSince(start);
}

void BM_AnalyzerScaling(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const int threads = state.range(1) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                                          : static_cast<int>(state.range(1));
  state.SetLabel(std::string(formatNames[format]) + ", --threads " + std::to_string(threads));
  double read = 0.0, one = 0.0, wall = 0.0;
  for (auto _ : state) {
    read = readSeconds(format);
    one = threads == 1 ? 0.0 : analyzerSeconds(format, 1);
    wall = analyzerSeconds(format, threads);
    if (threads == 1) one = wall;
    state.SetIterationTime(wall);
  }
  state.counters["read_alone_s"] = read;
  state.counters["one_thread_s"] = one;
  state.counters["vs_read"] = wall / read;
  state.counters["vs_ideal"] = wall * threads / one;
  state.counters["speedup"] = one / wall;
}
BENCHMARK(BM_AnalyzerScaling)
    ->ArgNames({"format", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 4, 8, 0}})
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
  for (const std::string& path : paths()) std::filesystem::remove(path);
  return 0;
}
