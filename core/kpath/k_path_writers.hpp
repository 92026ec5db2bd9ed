#pragma once

// Input texts for band-structure calculations along a k-path. Segments of fewer than two
// points are left out by every writer. The writers throw std::runtime_error, naming the label,
// for a label of a written point that would corrupt the text: one holding a control character
// (a line break would split or inject lines), and for the ASE script any label that ASE would not
// read back from the path text as itself; and for a negative number of points or a written point
// with a coordinate that is not finite, which would be written as "-1" or "nan".

#include "tarvelo/core_export.hpp"
#include "tarvelo/kpath/k_path.hpp"

#include <string>

namespace tarvelo::core {

/// A Python script that builds the path with ASE and saves its k-points to "kpath.dat".
/// ASE splits the path text into names of one capital letter followed by lower-case letters
/// and digits ([A-Z][a-z0-9]*, as G, X, Gamma or M1), so every label must have that form.
/// Throws std::runtime_error for a label of another form, for a negative npoints and for a written
/// point with a coordinate that is not finite.
TARVELO_CORE_EXPORT std::string formatKPathAse(const KPath& path, int npoints);

/// A SPECTRAL_KPOINT_PATH block with "  break" between segments.
/// Throws std::runtime_error for a label holding a control character, and for a written
/// point with a coordinate that is not finite.
TARVELO_CORE_EXPORT std::string formatKPathCastep(const KPath& path);

/// A K_POINTS crystal_b card; the last point of each segment has weight 1.
/// Throws std::runtime_error for a label holding a control character, for a negative
/// pointsPerSegment and for a written point with a coordinate that is not finite.
TARVELO_CORE_EXPORT std::string formatKPathQe(const KPath& path, int pointsPerSegment);

/// A line-mode KPOINTS file, one two-line block per pair of consecutive points.
/// Throws std::runtime_error for a label holding a control character, for a negative
/// pointsPerLine and for a written point with a coordinate that is not finite.
TARVELO_CORE_EXPORT std::string formatKPathVasp(const KPath& path, int pointsPerLine);

/// A BandLines block in reciprocal-lattice units.
/// Throws std::runtime_error for a label holding a control character, for a negative
/// pointsPerLine and for a written point with a coordinate that is not finite.
TARVELO_CORE_EXPORT std::string formatKPathSiesta(const KPath& path, int pointsPerLine);

}  // namespace tarvelo::core
