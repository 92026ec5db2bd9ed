#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::core::detail {

class ByteSource;
struct OpenedFile;

/// Where in a binary file its messages point: its path and the part being read, kept apart from
/// the input so that a frame read already can be decoded, and refused, on another thread.
struct BinaryPlace {
  std::string path;
  std::string part;  ///< "the header", "frame 3"
  /// Throws std::runtime_error "<Part> of '<path>' (byte B): <problem>."
  [[noreturn]] void fail(std::uint64_t at, const std::string& problem) const;
};

/// The bytes of a binary trajectory in file order through one fixed buffer, with the offset of
/// each for messages. Memory stays that of the buffer: a reader that trusts a count from the
/// file takes the values it names only as they arrive.
class BinaryInput {
 public:
  /// The rest of a file already opened: its head first, then its descriptor or decompressor.
  explicit BinaryInput(OpenedFile&& file);
  /// Bytes held in memory; `name` stands for the path in messages.
  BinaryInput(std::string_view bytes, const std::string& name);
  ~BinaryInput();
  BinaryInput(const BinaryInput&) = delete;
  BinaryInput& operator=(const BinaryInput&) = delete;

  /// Up to `size` bytes into `data`; fewer only at the end of the input. Throws
  /// std::runtime_error when the file cannot be read.
  std::size_t read(char* data, std::size_t size);
  /// Passes over up to `size` bytes; returns how many it passed.
  std::uint64_t skip(std::uint64_t size);
  /// No byte is left.
  bool atEnd();
  /// True when the input is a regular, uncompressed file, whose offsets seekTo can come back to.
  bool seekable() const { return seekable_ >= 0; }
  /// Reads on from byte `offset` of a seekable input.
  void seekTo(std::uint64_t offset);

  /// Names the part read next in messages: "the header", "frame 3".
  void setPart(std::string part) { part_ = std::move(part); }
  /// Exactly `size` bytes; throws std::runtime_error "'<path>' ends inside <part> (byte B):
  /// expected <what>." when the input ends first.
  void readExactly(char* data, std::size_t size, std::string_view what);
  /// The same, passing the bytes over.
  void skipExactly(std::uint64_t size, std::string_view what);
  /// Throws std::runtime_error "'<path>' ends inside <part> (byte B): expected <what>.": for a
  /// count of bytes that the rest of the file does not hold (a file still being written).
  [[noreturn]] void failEnd(std::uint64_t at, std::string_view what) const;
  /// Throws std::runtime_error "<Part> of '<path>' (byte B): <problem>."
  [[noreturn]] void fail(std::uint64_t at, const std::string& problem) const;

  const std::string& path() const { return path_; }
  /// The path and the part read now, for messages made elsewhere.
  BinaryPlace place() const { return {path_, part_}; }
  /// Bytes consumed so far: the offset in the (decompressed) file of the next byte.
  std::uint64_t offset() const { return offset_; }
  /// Bytes after offset(); the largest value when the size is unknown (a pipe, a compressed file).
  std::uint64_t bytesLeft() const;
  /// 0..1, or negative when the size of the input is unknown.
  double fractionRead() const;

 private:
  bool fill();

  std::string path_;
  std::string part_ = "the header";
  std::unique_ptr<ByteSource> source_;  // null for bytes held in memory
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::uint64_t offset_ = 0;
  std::int64_t size_ = -1;      // bytes of the data, or -1 when unknown
  int seekable_ = -1;           // the descriptor of a regular uncompressed file, owned by source_
  std::uint64_t head_ = 0;      // bytes read before the input was made, served first by source_
  std::uint64_t delivered_ = 0;  // bytes source_ has handed out
  std::int64_t fileSize_ = -1;  // bytes of a regular file
  bool compressed_ = false;
};

/// Values of a binary file in either byte order.
inline std::uint32_t loadU32(const char* bytes, bool bigEndian) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return bigEndian == (std::endian::native == std::endian::big) ? value : __builtin_bswap32(value);
}
inline std::uint64_t loadU64(const char* bytes, bool bigEndian) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return bigEndian == (std::endian::native == std::endian::big) ? value : __builtin_bswap64(value);
}
inline float loadF32(const char* bytes, bool bigEndian) { return std::bit_cast<float>(loadU32(bytes, bigEndian)); }
inline double loadF64(const char* bytes, bool bigEndian) { return std::bit_cast<double>(loadU64(bytes, bigEndian)); }

}  // namespace tarvelo::core::detail
