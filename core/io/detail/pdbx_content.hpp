#pragma once

// The content test that sends PDBx/mmCIF coordinate files to the own reader.

#include "tarvelo/structure/structure.hpp"

#include <string>

namespace tarvelo::core::detail {

struct OpenedFile;

enum class PdbxContent {
  None,       ///< not a PDBx/mmCIF coordinate file, or not a regular file
  Plain,      ///< a PDBx/mmCIF coordinate file, compressed or not
};

/// The same test on a file already opened: a regular file is read from its start without
/// moving its descriptor; of any other file only the head already read is looked at. The text
/// looked at is decompressed when the file is gzip-, bzip2-, xz- or zstd-compressed.
PdbxContent pdbxContent(const OpenedFile& file);

/// Looks at a bounded prefix of a regular file (other files are not opened, so nothing that
/// ASE would read is consumed and nothing blocks): a line of the first 200000 that starts with
/// "_atom_site.Cartn_x" before any "_atom_site_fract_x" makes it PDBx/mmCIF. Never throws.
PdbxContent pdbxContent(const std::string& path);

/// Reads the PDBx/mmCIF file from its start (the head already read first), decompressing it
/// when it is compressed. Throws std::runtime_error with the reader's message.
Structure readPdbx(OpenedFile&& file);

}  // namespace tarvelo::core::detail
