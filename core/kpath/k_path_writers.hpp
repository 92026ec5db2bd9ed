#pragma once

// Input texts for band-structure calculations along a k-path. Segments of fewer than two
// points are left out by every writer; none of them fails.

#include "tarvelo/kpath/k_path.hpp"

#include <string>

namespace tarvelo::core {

/// A Python script that builds the path with ASE and saves its k-points to "kpath.dat".
/// Labels and the path text are written as Python string literals, escaped where needed.
std::string formatKPathAse(const KPath& path, int npoints);

/// A SPECTRAL_KPOINT_PATH block with "  break" between segments.
std::string formatKPathCastep(const KPath& path);

/// A K_POINTS crystal_b card; the last point of each segment has weight 1.
std::string formatKPathQe(const KPath& path, int pointsPerSegment);

/// A line-mode KPOINTS file, one two-line block per pair of consecutive points.
std::string formatKPathVasp(const KPath& path, int pointsPerLine);

/// A BandLines block in reciprocal-lattice units.
std::string formatKPathSiesta(const KPath& path, int pointsPerLine);

}  // namespace tarvelo::core
