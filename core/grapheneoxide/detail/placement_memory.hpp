#pragma once

// What one placement run remembers to avoid repeating work. All of it is right only because
// groups are only ever added: a taken site stays taken, and a group that clashed with the atoms
// around a site clashes again once more atoms are there.

#include <array>
#include <cstdint>
#include <vector>

namespace tarvelo::core::detail {

/// Per site list, one entry per position plus an end marker: a position that points past itself
/// starts a run of skipped entries, so scans step over it at once.
using SkipLinks = std::vector<std::uint64_t>;

struct PlacementMemory {
  SkipLinks basalSkip;  ///< taken entries of basalSites
  SkipLinks edgeSkip;   ///< taken entries of edgeSites
  SkipLinks bondSkip;   ///< taken entries of bondSites
  /// Per kind, when blocked sites are removed: the entries of the kind's list that are taken or
  /// were removed for that kind (a site too crowded for a carboxyl may still take a carbonyl).
  std::array<SkipLinks, 4> removedSkip;
  /// Per `bondSites` position: 1 once an epoxide there clashed on every face it may take.
  std::vector<std::uint8_t> epoxideBlocked;
  /// Per substrate atom: bit 0 once a hydroxyl oxygen on face +1 clashed, bit 1 on face −1. The
  /// oxygen does not depend on the azimuth, so the face stays ruled out for good.
  std::vector<std::uint8_t> hydroxylFaceBlocked;
};

}  // namespace tarvelo::core::detail
