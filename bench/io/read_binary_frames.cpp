// Reads every frame of a trajectory with the library's reading path and prints the seconds it
// took (wall clock, from the open to the last frame) and the frames read: the own side of
// binary_read_vs_mdanalysis.py.
//   read_binary_frames TRAJECTORY TOPOLOGY
#include "tarvelo/io/trajectory_frames.hpp"

#include <chrono>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: read_binary_frames TRAJECTORY TOPOLOGY\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    tarvelo::core::TrajectoryRequest request;
    request.topology = argv[2];
    const auto frames = tarvelo::core::openTrajectory(argv[1], request, nullptr);
    tarvelo::core::Structure frame;
    std::size_t count = 0;
    double checksum = 0.0;
    while (frames->next(frame)) {
      ++count;
      checksum += frame.atoms.empty() ? 0.0 : frame.atoms.back().position.x;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %zu %g\n", seconds.count(), count, checksum);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
