#pragma once

// The content test that sends PDBx/mmCIF coordinate files to the own reader, on a file already
// opened; tarvelo/io/pdbx_content.hpp has it for a path.

#include "tarvelo/io/pdbx_content.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"

namespace tarvelo::core::detail {

struct OpenedFile;

/// The same test on a file already opened: a regular file is read from its start without
/// moving its descriptor; of any other file only the head already read is looked at. The text
/// looked at is decompressed when the file is gzip-, bzip2-, xz- or zstd-compressed.
PdbxContent pdbxContent(const OpenedFile& file);

/// Reads the PDBx/mmCIF file from its start (the head already read first), decompressing it
/// when it is compressed. Throws std::runtime_error with the reader's message.
PdbxFile readPdbx(OpenedFile&& file);

}  // namespace tarvelo::core::detail
