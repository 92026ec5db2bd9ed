#pragma once

// Whether a file is a PDBx/mmCIF coordinate file, which the own reader reads whatever format is
// asked for, and that reading. The Python-backed readers ask it too, before they hand a file to
// ASE.

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <string>

namespace tarvelo::core {

/// What pdbxContent found.
enum class PdbxContent {
  None,   ///< not a PDBx/mmCIF coordinate file, or not a regular file
  Plain,  ///< a PDBx/mmCIF coordinate file, compressed or not
};

/// Looks at a bounded prefix of a regular file (other files are not opened, so nothing that
/// ASE would read is consumed and nothing blocks): a line of the first 200000 that starts with
/// "_atom_site.Cartn_x" before any "_atom_site_fract_x" makes it PDBx/mmCIF. The text looked at
/// is decompressed when the file is gzip-, bzip2-, xz- or zstd-compressed. Never throws.
TARVELO_CORE_EXPORT PdbxContent pdbxContent(const std::string& path);

/// Reads a PDBx/mmCIF file, decompressing it when it is compressed. Throws std::runtime_error
/// with the reader's message.
TARVELO_CORE_EXPORT Structure readPdbxContent(const std::string& path);

}  // namespace tarvelo::core
