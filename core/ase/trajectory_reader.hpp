#pragma once

// Files on disk become structures here: PDBx/mmCIF coordinate files by the own reader,
// everything else through ase.io.read.

#include "tarvelo/python_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <string>

namespace tarvelo::core {

/// True for a regular file in which a line of the first 200000 starts with "_atom_site.Cartn_x"
/// before any "_atom_site_fract_x", in the decompressed text of a compressed file; at most the
/// first 64 MiB are read. Never throws; an
/// unreadable file, and anything that is not a regular file (a FIFO, a pipe, a device, which
/// are not opened), gives false.
TARVELO_PYTHON_EXPORT bool isPdbxFile(const std::string& path);

/// One structure. The path is taken whole (an "@" in it is part of the name, not a frame
/// index) and may be any bytes. A PDBx/mmCIF file, compressed or not, is read by the own
/// reader. Throws std::runtime_error on failure.
TARVELO_PYTHON_EXPORT Structure readStructure(const std::string& path);

/// Every frame, in file order; an empty format lets ase decide. A file of zero frames gives
/// an empty trajectory. Paths are taken as readStructure takes them. Throws std::runtime_error
/// on failure.
TARVELO_PYTHON_EXPORT Trajectory readTrajectory(const std::string& path, const std::string& format);

}  // namespace tarvelo::core
