#pragma once

#include "tarvelo/io/detail/byte_source.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tarvelo::core::detail {

/// The compression a file's first bytes show: "gzip", "bzip2", "xz", "zstd"; empty for none.
std::string_view compressionOf(std::string_view head);

/// The decompressed bytes of `compressed`, whose first bytes show its compression (see
/// compressionOf), through fixed buffers: memory stays flat whatever the output. Every member
/// of a multi-member gzip file and every stream of a bzip2, xz or zstd file is read. Data that
/// is cut short or corrupt throws std::runtime_error "Could not read '<path>': ...". xz data
/// written in blocks is decoded on up to `threads` threads.
std::unique_ptr<ByteSource> decompressingSource(std::unique_ptr<ByteSource> compressed, std::string_view compression,
                                                const std::string& path, unsigned threads = 1);

}  // namespace tarvelo::core::detail
