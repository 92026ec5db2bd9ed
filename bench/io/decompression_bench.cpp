// Decompression against its floor, side by side in each repetition: the reader's decompressed
// bytes alone (no parsing) against the codec's own tool writing to /dev/null (`gzip -dc`, as
// zcat, `xz -dc -T0`, `zstd -dc`), and the analyzer end to end on the gzip file at 1, 2, 4, 8
// and all threads against zcat, whose target is at most 0.5 of zcat's time. Each repetition
// runs both, one after the other; the counters give the floor's time and the ratio (ours /
// floor), min and median over the repetitions. The file: 200 frames of about 10^4 atoms
// (TARVELO_BENCH_FRAMES sets another count; 2,000 is the 800 MB file of the published figures),
// written once into the temporary directory and compressed there by the tools themselves, xz
// in blocks as `xz -T0` writes them.
#include "fastest_repetition.hpp"
#include "sheet_trajectory.hpp"
#include "tarvelo/io/detail/byte_source.hpp"
#include "tarvelo/io/detail/opened_file.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 200;
}

int allCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

/// Runs the command with its output to `output` (/dev/null unless given); returns its wall time.
double runCommand(std::vector<std::string> words, const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("Could not start " + words[0] + ".");
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(words[0] + " failed.");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Files {
  std::string plain, gzip, xz, zstd;
};

const Files& files() {
  static const Files made = [] {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = (dir / ("tarvelo-bench-decompression-" + std::to_string(frameCount()) + ".extxyz")).string();
    Files f{stem, stem + ".gz", stem + ".xz", stem + ".zst"};
    tarvelo::bench::writeSheetTrajectory(f.plain, frameCount());
    runCommand({"gzip", "-6", "-c", f.plain}, f.gzip);
    runCommand({"xz", "-6", "-T0", "-c", f.plain}, f.xz);
    runCommand({"zstd", "-3", "-q", "-c", f.plain}, f.zstd);
    return f;
  }();
  return made;
}

/// The reader's own decompression: every byte through the source the text readers read.
double decompressAll(const std::string& path, unsigned threads) {
  const auto start = std::chrono::steady_clock::now();
  tarvelo::core::detail::OpenedFile file = tarvelo::core::detail::openForReading(path);
  file.readHead(4096);
  file.decompress(threads);
  const auto source = tarvelo::core::detail::sourceOf(std::move(file));
  std::vector<char> buffer(std::size_t{1} << 20);
  while (source->read(buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// One repetition: ours, then the floor; the counters carry the floor and the ratio.
template <class Ours, class Floor>
void sideBySide(benchmark::State& state, Ours&& ours, Floor&& floor) {
  double floorSeconds = 0.0, ratio = 0.0;
  for (auto _ : state) {
    const double mine = ours();
    floorSeconds = floor();
    ratio = mine / floorSeconds;
    state.SetIterationTime(mine);
  }
  state.counters["floor_s"] = floorSeconds;
  state.counters["ratio"] = ratio;
}

const char* codecNames[] = {"gzip", "xz", "zstd"};

// 0 gzip against `gzip -dc`, 1 xz against `xz -dc -T0`, 2 zstd against `zstd -dc`.
void BM_DecompressBesideTool(benchmark::State& state) {
  const int codec = static_cast<int>(state.range(0));
  const std::string& path = codec == 0 ? files().gzip : codec == 1 ? files().xz : files().zstd;
  std::vector<std::string> tool = codec == 0   ? std::vector<std::string>{"gzip", "-dc", path}
                                  : codec == 1 ? std::vector<std::string>{"xz", "-dc", "-T0", path}
                                               : std::vector<std::string>{"zstd", "-dcq", path};
  state.SetLabel(std::string(codecNames[codec]) + " beside `" + tool[0] + " " + tool[1] + "`");
  sideBySide(
      state, [&] { return decompressAll(path, static_cast<unsigned>(allCores())); },
      [&] { return runCommand(tool); });
}
BENCHMARK(BM_DecompressBesideTool)
    ->ArgName("codec")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);

// The analyzer on the gzip file, its report to /dev/null, beside zcat of the same file.
void BM_AnalyzerGzipBesideZcat(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? allCores() : static_cast<int>(state.range(0));
  state.SetLabel("--threads " + std::to_string(threads) + " beside zcat");
  sideBySide(
      state,
      [&] {
        return runCommand({TARVELO_ANALYZER, files().gzip, "--no-progress", "--threads", std::to_string(threads)});
      },
      [&] { return runCommand({"gzip", "-dc", files().gzip}); });
}
BENCHMARK(BM_AnalyzerGzipBesideZcat)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& path : {files().plain, files().gzip, files().xz, files().zstd})
    std::filesystem::remove(path);
  return 0;
}
