#pragma once

#include "tarvelo/io/detail/byte_source.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace tarvelo::core::detail {

/// A file opened once for reading, with the bytes already taken from its start: the tests that
/// choose a reader look at them, and the chosen reader goes on from them, so that a pipe loses
/// nothing and no file is opened twice.
struct OpenedFile {
  std::string path;
  int fd = -1;             ///< owned; -1 once handed on
  bool regular = false;    ///< a regular file: it can be read again at any offset
  std::int64_t size = -1;  ///< bytes of a regular file; -1 otherwise
  std::string head;        ///< bytes read from the start; the descriptor stands after them
  /// Set once the file is known to be compressed: head then holds decompressed bytes, and the
  /// rest comes through it (the descriptor stays open under it).
  std::unique_ptr<ByteSource> decoder;

  OpenedFile() = default;
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&& other) noexcept;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile();

  /// Reads up to `bytes` more into head (fewer at the end of the input). Throws
  /// std::runtime_error when the read fails.
  void readHead(std::size_t bytes);
  /// Hands the descriptor on: the caller closes it.
  int release();
  /// When the head shows compressed data, reads on through a decompressor: the head read so far
  /// goes to it, and head starts again empty; xz data written in blocks is decoded on up to
  /// `threads` threads. Returns whether the file is compressed.
  bool decompress(unsigned threads = 1);
  bool compressed() const { return decoder != nullptr; }
};

/// Opens the file for reading. Throws std::runtime_error "Could not open '<path>': <reason>." and,
/// for a directory, "Could not read '<path>': it is a directory."
OpenedFile openForReading(const std::string& path);

/// gzip, bzip2, xz or zstd data, told by its first bytes.
bool isCompressedData(const std::string& head);

}  // namespace tarvelo::core::detail
