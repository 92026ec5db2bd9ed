/*
 * Serves a binary file or a string of bytes in memory through one buffer, counting offsets for
 * messages and seeks. Reads and skips drain the window between begin_ and end_ and call fill()
 * once it is empty; readExactly and skipExactly turn a short result into an exception. For a file,
 * delivered_ counts what the source has handed out or a jump has passed and offset_ what the
 * caller has consumed, so between calls their difference is what still waits in the buffer.
 */
#include "tarvelo/io/detail/binary_input.hpp"

#include "tarvelo/io/detail/byte_source.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/input_ends_inside_frame.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

namespace tarvelo::core::detail {

namespace {
constexpr std::size_t bufferBytes = std::size_t{1} << 20;
}  // namespace

BinaryInput::BinaryInput(OpenedFile&& file)
    : path_(file.path),
      size_(file.regular && !file.compressed() ? file.size : -1),
      fileSize_(file.regular ? file.size : -1),
      compressed_(file.compressed()) {
  buffer_.resize(bufferBytes);
  if (size_ >= 0) {
    // Both values are taken before `file` is moved into the source below. Compressed input keeps
    // seekable_ at -1, because offsets in its descriptor are not offsets in the decompressed data.
    seekable_ = file.fd;
    head_ = file.head.size();
  }
  source_ = sourceOf(std::move(file));
}

// With eof_ set from the start, fill() returns before it touches the null source_: the buffer is
// the whole input.
BinaryInput::BinaryInput(std::string_view bytes, const std::string& name)
    : path_(name), buffer_(bytes.begin(), bytes.end()), end_(bytes.size()), eof_(true),
      size_(static_cast<std::int64_t>(bytes.size())) {}

BinaryInput::~BinaryInput() = default;

bool BinaryInput::fill() {
  if (eof_) return false;
  begin_ = end_ = 0;
  std::size_t n = 0;
  try {
    n = source_->read(buffer_.data(), buffer_.size());
  } catch (const std::system_error& error) {
    core::detail::failAs<FileError>("Could not read '" + path_ + "' at byte " + std::to_string(offset_) + ": " +
         systemReason(error.code().value()) + ".");
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  delivered_ += n;
  end_ = n;
  return true;
}

std::size_t BinaryInput::read(char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // A source may hand out less than was asked for, so only a failed refill ends the loop early.
    if (begin_ == end_ && !fill()) break;
    const std::size_t n = std::min(size - got, end_ - begin_);
    std::memcpy(data + got, buffer_.data() + begin_, n);
    begin_ += n;
    got += n;
  }
  offset_ += got;
  return got;
}

std::uint64_t BinaryInput::skip(std::uint64_t size) {
  std::uint64_t passed = std::min<std::uint64_t>(size, end_ - begin_);
  begin_ += static_cast<std::size_t>(passed);
  // Past the bytes already taken, a regular file is passed over by moving its descriptor, once
  // the head read before it was opened here has been served: the descriptor then stands at
  // the bytes delivered so far.
  if (passed < size && seekable_ >= 0 && delivered_ >= head_ && delivered_ <= static_cast<std::uint64_t>(size_) &&
      !eof_) {
    // With 100 bytes buffered, 1000 delivered of 5000 and 600 to skip, the buffer gives 100 and
    // the descriptor jumps 500, to byte 1500. The check that delivered_ is within size_ keeps this
    // subtraction from wrapping when the file has grown.
    const std::uint64_t left = static_cast<std::uint64_t>(size_) - delivered_;
    const std::uint64_t jump = std::min(size - passed, left);
    if (::lseek(seekable_, static_cast<off_t>(delivered_ + jump), SEEK_SET) >= 0) {
      delivered_ += jump;
      passed += jump;
    }
  }
  // Reads through whatever no jump covered: unserved head bytes, a pipe, compressed data, or bytes
  // past the recorded size.
  while (passed < size) {
    if (begin_ == end_ && !fill()) break;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - passed, end_ - begin_));
    begin_ += n;
    passed += n;
  }
  offset_ += passed;
  return passed;
}

void BinaryInput::seekTo(std::uint64_t offset) {
  // The head read before the input was made is served first: once it has been, the descriptor
  // alone holds the rest of the file.
  while (delivered_ < head_ && fill()) {
  }
  if (::lseek(seekable_, static_cast<off_t>(offset), SEEK_SET) < 0)
    core::detail::failAs<FileError>("Could not read '" + path_ + "' at byte " + std::to_string(offset) + ": " +
                       systemReason(errno) + ".");
  // The buffered bytes belong to the old position, and clearing eof_ lets a reader that reached
  // the end go back.
  begin_ = end_ = 0;
  eof_ = false;
  delivered_ = offset;
  offset_ = offset;
}

// May refill the buffer but consumes nothing, so offset_ stays as it was.
bool BinaryInput::atEnd() { return begin_ == end_ && !fill(); }

void BinaryInput::readExactly(char* data, std::size_t size, std::string_view what) {
  // Kept from before the read, so that the message points at the start of the value and not at
  // where the input ran out.
  const std::uint64_t at = offset_;
  if (read(data, size) != size) failEnd(at, what);
}

void BinaryInput::skipExactly(std::uint64_t size, std::string_view what) {
  const std::uint64_t at = offset_;
  if (skip(size) != size) failEnd(at, what);
}

void BinaryInput::failEnd(std::uint64_t at, std::string_view what) const {
  throw InputEndsInsideFrame("'" + path_ + "' ends inside " + part_ + " (byte " + std::to_string(at) +
                             "): expected " + std::string(what) + ".");
}

void BinaryPlace::fail(std::uint64_t at, const std::string& problem) const {
  std::string named = part;
  if (!named.empty() && named[0] >= 'a' && named[0] <= 'z') named[0] = static_cast<char>(named[0] - 'a' + 'A');
  core::detail::failAs<FormatError>(named + " of '" + path + "' (byte " + std::to_string(at) + "): " + problem + ".");
}

void BinaryInput::fail(std::uint64_t at, const std::string& problem) const { place().fail(at, problem); }

std::uint64_t BinaryInput::bytesLeft() const {
  if (size_ < 0) return std::numeric_limits<std::uint64_t>::max();
  const auto size = static_cast<std::uint64_t>(size_);
  // Past the recorded size the answer is 0, where a plain subtraction would wrap to a huge count.
  return offset_ >= size ? 0 : size - offset_;
}

double BinaryInput::fractionRead() const {
  if (compressed_) {
    // The decompressed size is unknown, so progress is measured in compressed bytes: 250 taken of
    // 1000 gives 0.25.
    if (fileSize_ <= 0) return fileSize_ == 0 ? 1.0 : -1.0;
    const double share = static_cast<double>(source_->fileBytesRead()) / static_cast<double>(fileSize_);
    return share > 1.0 ? 1.0 : share;
  }
  if (size_ <= 0) return size_ == 0 ? 1.0 : -1.0;
  const double share = static_cast<double>(offset_) / static_cast<double>(size_);
  return share > 1.0 ? 1.0 : share;
}

}  // namespace tarvelo::core::detail
