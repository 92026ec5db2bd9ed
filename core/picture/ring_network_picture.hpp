#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/ring_defects.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarvelo::core {

/// A word written on the picture at the centre of a ring: a defect's name on its central ring.
struct RingLabel {
  std::string text;                ///< e.g. "SW"
  std::string meaning;             ///< its legend line, e.g. "Stone-Wales defect"
  std::vector<std::int32_t> ring;  ///< the ring's atoms in ring order (as findShortestPathRings lists them)
};

/// What a ring network picture shows beyond the frame itself.
struct RingNetworkPictureOptions {
  std::string title;     ///< first line of the legend, e.g. file and frame; empty = none
  double width = 800.0;  ///< px, the longer side of the drawing (the legend comes on top of it)
  /// Rings of sizes other than six, each its atoms in ring order (as findShortestPathRings lists
  /// them, at most 24): outlined over the six-rings in a colour of their size, with a legend line
  /// per size giving its count. Empty = none.
  std::vector<std::vector<std::int32_t>> otherRings{};
  /// Labels over the drawing, each at its ring's centre, with a legend line per text giving its
  /// meaning and how many there are. Empty = none.
  std::vector<RingLabel> labels{};
  /// The rule the analysis decided intact rings by, so that the legend names what broke the others.
  IntactRule intactRule = IntactRule::Groups;
};

/// The labels of the defects: each kind's short name (ringDefectLabels) on the defect's first ring.
TARVELO_CORE_EXPORT std::vector<RingLabel> defectLabels(const RingDefects& defects, const RingStatistics& rings);

/// SVG picture of one analysed frame seen along the sheet's normal (periodic frame: the cell axis
/// along which the carbons extend least; otherwise the direction of least spread of the carbons).
/// Every six-ring is a hexagon of its atoms' projected, minimum-image-unwrapped positions: intact
/// rings coloured by domain (largest and percolating domains emphasised, the largest drawn over
/// all), other rings grey; carbons in a functional group are marked by a shape per kind, the periodic cell is
/// outlined, and a legend of only what is shown gives the frame's numbers. Carbon networks are made
/// whole across the periodic boundaries first: sheets stacked along the view are drawn one panel
/// each, lowest first; a tube (a network wrapping around an axis) of any width is drawn unrolled
/// around its axis. A frame without carbon or without rings gives a picture saying so.
/// `report` and `atoms` must come from this frame (analyzeRingPercolation, ringPercolationAtoms);
/// throws std::runtime_error when their sizes or atom indices do not fit it, when a ring of the
/// options names an atom the frame does not have or has more than 32 atoms, and when a position or
/// the periodic cell is not finite.
TARVELO_CORE_EXPORT std::string ringNetworkSvg(const Structure& frame, const RingPercolationReport& report,
                                               const RingPercolationAtoms& atoms,
                                               const RingNetworkPictureOptions& options = {});
/// The same written to the stream (whose locale does not matter); throws as ringNetworkSvg does,
/// before anything is written.
TARVELO_CORE_EXPORT void writeRingNetworkSvg(std::ostream& out, const Structure& frame,
                                             const RingPercolationReport& report,
                                             const RingPercolationAtoms& atoms,
                                             const RingNetworkPictureOptions& options = {});

}  // namespace tarvelo::core
