#pragma once

// The trajectory the analyzer's benchmarks read: a periodic graphene sheet of 8,800 carbons with
// hydroxyls on a tenth of them (about 10^4 atoms), every frame moved a little, as extended XYZ.

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::bench {

/// `frames` frames of the sheet into `path`, as extended XYZ or, with `lammpsDump`, as a LAMMPS
/// text dump with an element column (its atoms in id order, the box from 0).
inline void writeSheetTrajectory(const std::string& path, int frames, bool lammpsDump = false) {
  const double cc = 1.42, a = cc * std::sqrt(3.0), b = 3.0 * cc;
  const int nx = 50, ny = 44;
  const double basis[4][2] = {{0, 0}, {a / 2, cc / 2}, {a / 2, 1.5 * cc}, {0, 2 * cc}};
  struct Site {
    char element;
    double x, y, z;
  };
  std::vector<Site> sites;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      for (const auto& p : basis) sites.push_back({'C', i * a + p[0], j * b + p[1], 10.0});
  std::mt19937_64 random(1);
  const std::size_t carbons = sites.size();
  for (std::size_t c = 0; c < carbons; c += 10) {
    const double side = (c / 10) % 2 == 0 ? 1.0 : -1.0;
    sites.push_back({'O', sites[c].x, sites[c].y, 10.0 + side * 1.43});
    sites.push_back({'H', sites[c].x, sites[c].y, 10.0 + side * 2.40});
  }
  std::normal_distribution<double> jitter(0.0, 0.02);
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("Could not write '" + path + "'.");
  for (int k = 0; k < frames; ++k) {
    if (lammpsDump)
      std::fprintf(out,
                   "ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n%zu\nITEM: BOX BOUNDS pp pp ff\n0 %.8f\n0 %.8f\n0 20\n"
                   "ITEM: ATOMS id element x y z\n",
                   100 * k, sites.size(), nx * a, ny * b);
    else
      std::fprintf(out,
                   "%zu\nLattice=\"%.8f 0 0 0 %.8f 0 0 0 20\" Properties=species:S:1:pos:R:3 pbc=\"T T F\"\n",
                   sites.size(), nx * a, ny * b);
    for (std::size_t n = 0; n < sites.size(); ++n) {
      const Site& s = sites[n];
      if (lammpsDump) std::fprintf(out, "%zu ", n + 1);
      std::fprintf(out, "%c %.8f %.8f %.8f\n", s.element, s.x + jitter(random), s.y + jitter(random),
                   s.z + jitter(random));
    }
  }
  if (std::fclose(out) != 0) throw std::runtime_error("Could not write '" + path + "'.");
}

}  // namespace tarvelo::bench
