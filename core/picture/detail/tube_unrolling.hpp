#pragma once

#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/picture/detail/carbon_networks.hpp"
#include "tarvelo/structure/structure.hpp"

#include <optional>
#include <string>

namespace tarvelo::core::detail {

/// A carbon network that wraps around an axis (a nanotube), unrolled: each atom at its arc length
/// around the axis (at the tube's mean radius), its height along the axis and its distance out of
/// the tube's wall, in a cell whose a runs around the tube (periodic), b along its axis (periodic
/// when the tube is periodic along a cell axis) and c out of the wall. Atom indices stay the same,
/// so that the analysis of the rolled frame names the unrolled atoms.
struct UnrolledTube {
  Structure frame;
  double radius = 0.0;   ///< Å
  int cellAxis = -1;     ///< the rolled frame's cell axis along the tube; -1 when not periodic along it
};

/// The frame's ring carbons (at least 12), made whole (`networks`, of this frame), lie around an
/// axis at one distance from it (within a quarter of it), all the way round (no gap wider than a
/// quarter turn) and along at least 2 Å of it: the frame unrolled around that axis, whatever the
/// tube's width and wherever the cell's faces cut it. The axis is a periodic cell axis of the
/// frame, or else the direction across every six-ring's normal. Atoms off the wall (groups, loose
/// carbons) go with it, each at its image nearest the axis. Nothing otherwise.
std::optional<UnrolledTube> unrolledTube(const Structure& frame, const RingPercolationReport& report,
                                         const CarbonNetworks& networks);

}  // namespace tarvelo::core::detail
