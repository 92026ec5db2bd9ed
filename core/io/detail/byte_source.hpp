#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvelo::core::detail {

struct OpenedFile;

/// The bytes a reader reads, wherever they come from: a descriptor, or a decompressor.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Up to `size` bytes into `data`; 0 only at the end of the input. A failed read of the file
  /// throws std::system_error with its errno; data that cannot be decoded throws
  /// std::runtime_error with the whole message.
  virtual std::size_t read(char* data, std::size_t size) = 0;
  /// Bytes taken from the file itself so far (the compressed bytes of a compressed file).
  virtual std::uint64_t fileBytesRead() const = 0;
};

/// The rest of an opened file: what is left of its head, then its descriptor, or its
/// decompressor when it has one. The source owns the file.
std::unique_ptr<ByteSource> sourceOf(OpenedFile&& file);

/// `head`, then what the descriptor reads (nothing more for -1); the descriptor is borrowed and
/// must outlive the source.
std::unique_ptr<ByteSource> descriptorSource(int fd, std::string head);

/// The bytes of `source`, read ahead on a thread of their own a few blocks at a time, so that a
/// decompressor works while its reader parses: for a regular file only, whose reads never wait
/// for a writer. A failure of `source` is thrown after the bytes that came before it.
std::unique_ptr<ByteSource> readAheadSource(std::unique_ptr<ByteSource> source);

/// The file's bytes from `offset` on through pread, leaving the descriptor where it stands; the
/// descriptor is borrowed and must outlive the source.
std::unique_ptr<ByteSource> positionedSource(int fd, std::uint64_t offset);

}  // namespace tarvelo::core::detail
