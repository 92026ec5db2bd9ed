// Reading a gzip-compressed extended XYZ trajectory of 10^4 atoms per frame, side by side with
// the plain file and with zlib's own inflate of the compressed one: the decompressing reader
// should cost at most the sum of the two, less where ISA-L inflates in zlib's place. 200 frames by default (TARVELO_BENCH_FRAMES sets
// another count); the files are made once in the temporary directory.
#include "fastest_repetition.hpp"
#include "tarvelo/io/trajectory_frames.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tarvelo::core;

namespace {

constexpr int atomsPerFrame = 10000;

struct Files {
  std::string plain;
  std::string gzip;
};

int frameCount() {
  const char* text = std::getenv("TARVELO_BENCH_FRAMES");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 200;
}

const Files& files() {
  static const Files made = [] {
    const auto dir = std::filesystem::temp_directory_path();
    const int frames = frameCount();
    const std::string stem = "tarvelo-bench-compressed-" + std::to_string(frames) + ".extxyz";
    Files f{(dir / stem).string(), (dir / (stem + ".gz")).string()};
    std::ofstream plain(f.plain, std::ios::binary);
    gzFile gzip = gzopen(f.gzip.c_str(), "wb6");
    unsigned state = 1;
    std::string text;
    char line[160];
    for (int frame = 0; frame < frames; ++frame) {
      text = std::to_string(atomsPerFrame) +
             "\nLattice=\"246.0 0 0 0 213.0 0 0 0 20.0\" Properties=species:S:1:pos:R:3 pbc=\"T T F\"\n";
      for (int atom = 0; atom < atomsPerFrame; ++atom) {
        double xyz[3];
        for (double& v : xyz) {
          state = state * 1103515245u + 12345u;
          v = static_cast<double>((state >> 8) % 10000000) * 2.0e-5;
        }
        std::snprintf(line, sizeof line, "%s %14.8f %14.8f %14.8f\n", atom % 7 == 0 ? "O" : "C", xyz[0], xyz[1],
                      xyz[2]);
        text += line;
      }
      plain << text;
      gzwrite(gzip, text.data(), static_cast<unsigned>(text.size()));
    }
    gzclose(gzip);
    return f;
  }();
  return made;
}

void report(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void readAll(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const auto frames = openTrajectory(path, {}, nullptr);
    Structure frame;
    std::size_t atoms = 0;
    while (frames->next(frame)) atoms += frame.atoms.size();
    benchmark::DoNotOptimize(atoms);
  }
  report(state, path);
}

void BM_ReadPlain(benchmark::State& state) { readAll(state, files().plain); }
void BM_ReadGzip(benchmark::State& state) { readAll(state, files().gzip); }

// zlib alone: the compressed file inflated into a buffer of the reader's size, nothing parsed.
void BM_InflateOnly(benchmark::State& state) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (auto _ : state) {
    gzFile file = gzopen(files().gzip.c_str(), "rb");
    gzbuffer(file, 1 << 17);
    while (gzread(file, buffer.data(), static_cast<unsigned>(buffer.size())) > 0) {
    }
    gzclose(file);
    benchmark::DoNotOptimize(buffer.data());
  }
  report(state, files().gzip);
}

BENCHMARK(BM_ReadPlain)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition);
BENCHMARK(BM_InflateOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition);
BENCHMARK(BM_ReadGzip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarvelo::bench::fastestRepetition);

}  // namespace

BENCHMARK_MAIN();
