#pragma once

// Compressors for tests of compressed input: whole texts in memory, through the libraries.

#include <string>
#include <string_view>

namespace tarvelo::test {

/// `text` compressed as "gzip", "bzip2", "xz" or "zstd": one member, stream or frame.
std::string compress(std::string_view codec, std::string_view text);

/// The file extension of each codec: ".gz", ".bz2", ".xz", ".zst".
std::string compressionExtension(std::string_view codec);

}  // namespace tarvelo::test
