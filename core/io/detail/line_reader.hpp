#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core::detail {

class ByteSource;
struct OpenedFile;

/// Lines of a file through one fixed buffer, with their numbers for messages. A line is handed
/// out without its "\n" or "\r\n"; it stays valid until the next call to next().
class LineReader {
 public:
  /// A longer line is no coordinate file: reading it throws std::runtime_error.
  static constexpr std::uint64_t longestLine = std::uint64_t{1} << 28;

  /// Throws std::runtime_error when the file cannot be opened.
  explicit LineReader(const std::string& path);
  /// Lines of a file already opened: its head first, then the rest of its descriptor, or of its
  /// decompressor when it has one.
  explicit LineReader(OpenedFile&& file);
  /// Lines of text held in memory; `name` stands for the path in messages.
  LineReader(std::string_view text, const std::string& name);
  /// The lines of one frame cut from a file (see startCopy): numbered on from `linesBefore`, with
  /// `bytesAfter` bytes of the file after them, so that every message and every test of the bytes
  /// left is the one the file's own reader would make there.
  LineReader(std::string&& text, const std::string& name, std::uint64_t linesBefore, std::uint64_t bytesAfter);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// The next line; false at the end of the file.
  bool next(std::string_view& line);
  /// Hands out the last line again on the next call to next().
  void putBack();
  /// Skips up to `count` lines with as little work as possible; returns how many it skipped.
  std::uint64_t skipLines(std::uint64_t count);
  /// From now on every line handed out or skipped is appended to `copy`, a line break after it,
  /// until stopCopy(): the bytes of a frame, for a reader of those bytes alone.
  void startCopy(std::string& copy) { copy_ = &copy; }
  void stopCopy() { copy_ = nullptr; }

  /// True when a regular, uncompressed file is read: offset() and lineNumber() then tell seekTo
  /// where to come back to.
  bool seekable() const { return seekFd_ >= 0; }
  /// Bytes of the file before the next line (a line put back included).
  std::uint64_t offset() const { return putBack_ ? consumed_ - lastBytes_ : consumed_; }
  /// Reads on from byte `offset` of a seekable file, the line before it being `lineNumber`.
  void seekTo(std::uint64_t offset, std::uint64_t lineNumber);

  /// The last line handed out is the file's last, and has no line break (a file still being written).
  bool endsInsideLastLine() const { return unterminated_ && !putBack_; }
  /// 1-based number of the last line handed out; 0 before the first.
  std::uint64_t lineNumber() const { return lineNumber_; }
  const std::string& path() const { return path_; }
  /// Bytes after the last line handed out; the largest value when the size is unknown.
  std::uint64_t bytesLeft() const;
  /// 0..1, or negative when the size of the input is unknown.
  double fractionRead() const;

 private:
  bool fill();  // moves the unread tail to the front and reads more; false when nothing more came
  void copyLast();  // the last line handed out, with its line break if it had one, to the copy

  std::string path_;
  std::unique_ptr<ByteSource> source_;  // null for text held in memory
  std::unique_ptr<ByteSource> owner_;   // the file's own source, kept open once seekTo reads the descriptor
  int seekFd_ = -1;                     // the descriptor of a regular, uncompressed file
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unread byte in buffer_
  std::size_t end_ = 0;    // one past the last valid byte in buffer_
  bool eof_ = false;
  bool putBack_ = false;
  bool unterminated_ = false;  // the last line handed out ended the file without a line break
  std::string_view last_;
  std::uint64_t lineNumber_ = 0;
  std::uint64_t consumed_ = 0;  // bytes of the file up to the end of the last line handed out
  std::uint64_t lastBytes_ = 0;  // bytes of the last line handed out, with its line break
  std::int64_t size_ = -1;      // bytes of text, or -1 when unknown (not a regular file, or compressed)
  std::int64_t fileSize_ = -1;  // bytes of a regular file
  bool compressed_ = false;
  std::uint64_t bytesAfter_ = 0;  // bytes of the file after text held in memory
  std::string* copy_ = nullptr;   // where the lines go as they pass (startCopy)
};

}  // namespace tarvelo::core::detail
