#pragma once

// The formats the library reads itself, each described once: every decision that asks "which
// format, and what can it do" (the guess from a name, the reader, the topology a binary
// trajectory needs, the messages and the analyzer's help) reads this table.

#include "tarvelo/core_export.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace tarvelo::core {

/// One native format.
struct TrajectoryFormat {
  std::string_view name;     ///< ASE's name of the format, as a format argument gives it
  std::string_view title;    ///< as messages name it: "extended XYZ", "XTC"
  std::string_view article;  ///< "a" or "an", as it goes before the title
  /// File extensions, lower case with the dot, that name the format (in any case, and also with
  /// a compression's extension after them); empty entries unused.
  std::array<std::string_view, 3> extensions;
  bool binary = false;        ///< positions and cells only: the elements come from a topology
  bool randomAccess = false;  ///< frames are jumped to in a regular, uncompressed file
  bool pipes = true;          ///< read once, from a pipe or a FIFO, too
  bool times = false;         ///< gives the frames' timestep or time
  bool cells = true;          ///< gives a cell
  double angstromsPerLength = 1.0;  ///< the format's unit of length in Å: 10 for nm
};

/// Every native format: the text formats first, then the binary trajectories.
TARVELO_CORE_EXPORT std::span<const TrajectoryFormat> trajectoryFormats();

/// The format of that name (ASE's "netcdftrajectory" is the NetCDF trajectory); null for none.
TARVELO_CORE_EXPORT const TrajectoryFormat* trajectoryFormatNamed(std::string_view name);

/// The LAMMPS format that a file's name alone gives it, for ASE to read it by: "lammps-data"
/// for a name ending in .data or .lmp or beginning with "data.", "lammps-dump-text" for one
/// ending in .lammpstrj or .dump (extensions in either case); empty for any other name.
TARVELO_CORE_EXPORT std::string lammpsFormatOfName(const std::string& path);

/// The titles of the binary formats as a list in a sentence: "DCD, XTC, TRR and NetCDF", or with
/// `conjunction` "" the plain list "DCD, XTC, TRR, NetCDF".
TARVELO_CORE_EXPORT std::string binaryFormatTitles(std::string_view conjunction = " and ");

}  // namespace tarvelo::core
