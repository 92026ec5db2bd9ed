#pragma once

// Compressors for tests of compressed input: whole texts in memory, through the libraries.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelo::test {

/// `text` compressed as "gzip", "bzip2", "xz" or "zstd": one member, stream or frame.
std::string compress(std::string_view codec, std::string_view text);

/// `text` as gzip members of `piece` bytes each, every header with an extra field, a name, a
/// comment and a header CRC, together larger than the piece they carry.
std::string gzipWithFullHeaders(std::string_view text, std::size_t piece);

/// `text` as xz data written in blocks of `blockSize` bytes, as `xz -T` writes it.
std::string xzInBlocks(std::string_view text, std::size_t blockSize);

/// The file extension of each codec: ".gz", ".bz2", ".xz", ".zst".
std::string compressionExtension(std::string_view codec);

}  // namespace tarvelo::test
