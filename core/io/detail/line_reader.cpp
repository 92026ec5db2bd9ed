#include "tarvelo/io/detail/line_reader.hpp"

#include "tarvelo/io/detail/byte_source.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

namespace tarvelo::core::detail {

namespace {
constexpr std::size_t initialBuffer = std::size_t{1} << 20;
}  // namespace

LineReader::LineReader(const std::string& path) : LineReader(openForReading(path)) {}

// Everything needed from file is copied out before the last line of the body moves it into the
// source. The buffer is made at least as large as the head already read.
LineReader::LineReader(OpenedFile&& file)
    : path_(file.path),
      size_(file.regular && !file.compressed() ? file.size : -1),
      fileSize_(file.regular ? file.size : -1),
      compressed_(file.compressed()) {
  buffer_.resize(std::max(initialBuffer, file.head.size()));
  if (size_ >= 0) seekFd_ = file.fd;
  source_ = sourceOf(std::move(file));
}

// Drops all buffered bytes and any line put back, and takes both positions from the caller, so
// offset and lineNumber must belong together. owner_ is set on the first call only; later calls
// just replace the descriptor source.
void LineReader::seekTo(std::uint64_t offset, std::uint64_t lineNumber) {
  // The file's source serves the head read before it was opened here first: from now on the
  // descriptor alone is read, where it is moved to.
  if (!owner_) owner_ = std::move(source_);
  source_ = descriptorSource(seekFd_, {});
  if (::lseek(seekFd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    fail("Could not read '" + path_ + "' after line " + std::to_string(lineNumber) + ": " + systemReason(errno) +
         ".");
  begin_ = end_ = 0;
  eof_ = false;
  putBack_ = false;
  last_ = {};
  consumed_ = offset;
  lineNumber_ = lineNumber;
}

// eof_ is true from the start, so fill() returns before it could use source_, which is null here.
LineReader::LineReader(std::string_view text, const std::string& name)
    : path_(name),
      buffer_(text.begin(), text.end()),
      end_(text.size()),
      eof_(true),
      size_(static_cast<std::int64_t>(text.size())) {
  if (buffer_.empty()) buffer_.resize(1);  // memchr wants a real pointer even for no bytes
}

LineReader::LineReader(std::string&& text, const std::string& name, std::uint64_t linesBefore,
                       std::uint64_t bytesAfter)
    : path_(name), lineNumber_(linesBefore), bytesAfter_(bytesAfter) {
  buffer_.assign(text.begin(), text.end());
  std::string().swap(text);
  end_ = buffer_.size();
  eof_ = true;
  size_ = static_cast<std::int64_t>(buffer_.size());
  if (buffer_.empty()) buffer_.resize(1);
}

LineReader::~LineReader() = default;

bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) {
    // Refused here, not left to ASE, which would hold the whole line (a sparse file, or zeros
    // that compress to nothing, may give any length).
    if (buffer_.size() >= longestLine)
      fail(fileFailure("read", path_) + " It has a line longer than " + std::to_string(longestLine >> 20) +
           " MiB after line " + std::to_string(lineNumber_) + ", which no line of a trajectory frame is.");
    buffer_.resize(buffer_.size() * 2);
  }
  std::size_t n = 0;
  try {
    n = source_->read(buffer_.data() + end_, buffer_.size() - end_);
  } catch (const std::system_error& error) {
    fail("Could not read '" + path_ + "' after line " + std::to_string(lineNumber_) + ": " +
         systemReason(error.code().value()) + ".");
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool LineReader::next(std::string_view& line) {
  if (putBack_) {
    putBack_ = false;
    ++lineNumber_;
    copyLast();
    line = last_;
    return true;
  }
  std::size_t searched = begin_;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const void* found = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
    if (found != nullptr) {
      const char* newline = static_cast<const char*>(found);
      std::size_t length = static_cast<std::size_t>(newline - start);
      begin_ += length + 1;
      consumed_ += length + 1;
      lastBytes_ = length + 1;
      if (length > 0 && start[length - 1] == '\r') --length;
      last_ = std::string_view(start, length);
      unterminated_ = false;
      break;
    }
    searched = end_;
    const std::size_t offset = searched - begin_;
    if (!fill()) {
      if (begin_ == end_) return false;
      // The last line has no line break.
      const std::size_t length = end_ - begin_;
      last_ = std::string_view(buffer_.data() + begin_, length);
      if (!last_.empty() && last_.back() == '\r') last_.remove_suffix(1);
      consumed_ += length;
      lastBytes_ = length;
      begin_ = end_;
      unterminated_ = true;
      break;
    }
    searched = begin_ + offset;
  }
  ++lineNumber_;
  copyLast();
  // Python reads a lone carriage return as a line break; such files are left to ASE.
  if (!last_.empty() && std::memchr(last_.data(), '\r', last_.size()) != nullptr)
    unsupportedAt(*this, "a carriage return inside a line");
  line = last_;
  return true;
}

void LineReader::copyLast() {
  if (copy_ == nullptr) return;
  copy_->append(last_);
  if (!unterminated_) copy_->push_back('\n');
}

void LineReader::putBack() {
  putBack_ = true;
  --lineNumber_;
  if (copy_ != nullptr) copy_->resize(copy_->size() - last_.size() - (unterminated_ ? 0 : 1));
}

std::uint64_t LineReader::skipLines(std::uint64_t count) {
  std::uint64_t skipped = 0;
  if (putBack_ && count > 0) {
    putBack_ = false;
    ++lineNumber_;
    ++skipped;
    copyLast();
  }
  // The bytes skipped within the buffer since it was last filled, for the copy.
  std::size_t from = begin_;
  const auto copyPassed = [&] {
    if (copy_ != nullptr) copy_->append(buffer_.data() + from, begin_ - from);
  };
  while (skipped < count) {
    const void* found = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
    if (found != nullptr) {
      const std::size_t length =
          static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data()) - begin_;
      begin_ += length + 1;
      consumed_ += length + 1;
      ++lineNumber_;
      ++skipped;
      continue;
    }
    copyPassed();
    if (!fill()) {
      from = begin_;
      if (begin_ == end_) break;
      consumed_ += end_ - begin_;
      begin_ = end_;
      ++lineNumber_;
      ++skipped;
      copyPassed();
      // The file's last line, without a break: copied as it is, so that a cut says so too.
      from = begin_;
      break;
    }
    from = begin_;
  }
  copyPassed();
  last_ = {};
  return skipped;
}

std::uint64_t LineReader::bytesLeft() const {
  if (size_ < 0) return std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t size = static_cast<std::uint64_t>(size_);
  const std::uint64_t pending = putBack_ ? last_.size() + 1 : 0;
  const std::uint64_t here = consumed_ >= size ? pending : size - consumed_ + pending;
  return bytesAfter_ > std::numeric_limits<std::uint64_t>::max() - here ? std::numeric_limits<std::uint64_t>::max()
                                                                          : here + bytesAfter_;
}

// An empty input counts as fully read, and the share is capped at 1 in case more is read than the
// size noted on opening.
double LineReader::fractionRead() const {
  // Decompressed lines say nothing of the share of the file read; the compressed bytes do.
  if (compressed_) {
    if (fileSize_ <= 0) return fileSize_ == 0 ? 1.0 : -1.0;
    const double share = static_cast<double>(source_->fileBytesRead()) / static_cast<double>(fileSize_);
    return share > 1.0 ? 1.0 : share;
  }
  if (size_ <= 0) return size_ == 0 ? 1.0 : -1.0;
  const double share = static_cast<double>(consumed_) / static_cast<double>(size_);
  return share > 1.0 ? 1.0 : share;
}

}  // namespace tarvelo::core::detail
