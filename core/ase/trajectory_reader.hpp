#pragma once

// Files on disk become structures here: PDBx/mmCIF coordinate files by the own reader,
// everything else through ase.io.read.

#include "tarvelo/structure/structure.hpp"

#include <string>

namespace tarvelo::core {

/// True when a line of the first 200000 starts with "_atom_site.Cartn_x" before any
/// "_atom_site_fract_x". Never throws; an unreadable file gives false.
bool isPdbxFile(const std::string& path);

/// One structure. Throws std::runtime_error on failure.
Structure readStructure(const std::string& path);

/// Every frame, in file order; an empty format lets ase decide. A file of zero frames gives
/// an empty trajectory. Throws std::runtime_error on failure.
Trajectory readTrajectory(const std::string& path, const std::string& format);

}  // namespace tarvelo::core
