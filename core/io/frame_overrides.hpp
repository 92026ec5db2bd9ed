#pragma once

// What the user says of every frame of a file that the file does not carry: the periodicity
// (DCD and XTC have no flags; a LAMMPS boundary p p s run is periodic along two axes only) and
// a cell (a CP2K .xyz has none).

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/cell.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core {

/// Given for every frame read.
struct FrameOverrides {
  std::optional<std::array<bool, 3>> pbc;  ///< periodicity along a, b, c; empty = the file's
  /// Lattice vectors for a file without a cell; a frame that has a cell is refused. Empty = none.
  /// Periodic along all three axes unless `pbc` says otherwise.
  std::optional<Cell> cell;
};

/// Where the periodicity given first differed from the flags the file gives.
struct PeriodicityOverride {
  std::size_t frame = 0;          ///< index of the frame in the file
  std::array<bool, 3> file{};     ///< the file's flags
  std::array<bool, 3> given{};    ///< the flags that stand for them
};

/// Periodicity flags written "T,T,F" (T or F, True or False, 1 or 0, in any case). Throws
/// std::invalid_argument with a sentence.
TARVELO_CORE_EXPORT std::array<bool, 3> parsePeriodicity(std::string_view text);

/// The cell of three lengths (Å, an orthorhombic box) or three lengths and the three angles
/// alpha, beta, gamma (degrees), laid out as ASE's cellpar_to_cell lays it out, periodic along
/// all three axes. Throws std::invalid_argument for another count, a length that is not positive
/// and finite, or angles that describe no cell.
TARVELO_CORE_EXPORT Cell cellOfParameters(const std::vector<double>& parameters);

/// The same from text: numbers separated by commas ("20,20,30" or "20,20,30,90,90,120"). Throws
/// std::invalid_argument for a field that is not a number, and as cellOfParameters does.
TARVELO_CORE_EXPORT Cell parseCellParameters(std::string_view text);

/// The warning, without a prefix or an end, that the periodicity given as `option` ("--pbc",
/// "pbc=") stands for the flags `path` gives.
TARVELO_CORE_EXPORT std::string periodicityOverrideWarning(const PeriodicityOverride& override,
                                                           const std::string& path, std::string_view option);

}  // namespace tarvelo::core
