/*
 * Supplies bytes from files in three ways that differ in how they treat the descriptor. One source
 * owns an opened file and continues from its head to a decoder or the descriptor, one does the
 * same with a borrowed descriptor, and one reads at its own offset. A read may return fewer bytes
 * than asked while more remain, because a single call never joins the head to what follows it.
 * Reads interrupted by a signal are repeated, and other failures throw with their errno.
 */
#include "tarvelo/io/detail/byte_source.hpp"

#include "tarvelo/io/detail/opened_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tarvelo::core::detail {
namespace {

class OpenedFileSource final : public ByteSource {
 public:
  explicit OpenedFileSource(OpenedFile&& file) : file_(std::move(file)) {}

  std::size_t read(char* data, std::size_t size) override {
    // A 10-byte head read 4 bytes at a time gives 4, 4 and 2; the next call goes on to the decoder
    // or descriptor.
    if (served_ < file_.head.size()) {
      const std::size_t n = std::min(size, file_.head.size() - served_);
      std::memcpy(data, file_.head.data() + served_, n);
      served_ += n;
      if (served_ == file_.head.size()) {
        // The head is not needed again: its memory goes back.
        std::string().swap(file_.head);
        // Head and counter are both empty from here on, so the test above stays false. headDone_
        // remembers that the head still counts as read.
        served_ = 0;
        headDone_ = true;
      }
      return n;
    }
    if (file_.decoder) return file_.decoder->read(data, size);
    for (;;) {
      const ssize_t n = ::read(file_.fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category());
      fdBytes_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }

  std::uint64_t fileBytesRead() const override {
    // The decoder keeps its own count of the bytes it takes from the file, so the counters here
    // apply only to plain files.
    if (file_.decoder) return file_.decoder->fileBytesRead();
    return fdBytes_ + (headDone_ ? headBytes_ : served_);
  }

 private:
  OpenedFile file_;
  std::size_t served_ = 0;
  bool headDone_ = false;
  // Initialised from file_, so it must stay declared after it. It keeps the length once the head's
  // memory has been released.
  std::uint64_t headBytes_ = file_.head.size();
  std::uint64_t fdBytes_ = 0;
};

class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int fd, std::string head) : fd_(fd), head_(std::move(head)) {}

  std::size_t read(char* data, std::size_t size) override {
    if (served_ < head_.size()) {
      const std::size_t n = std::min(size, head_.size() - served_);
      std::memcpy(data, head_.data() + served_, n);
      served_ += n;
      read_ += n;
      return n;
    }
    // Without a descriptor the head is the whole input.
    if (fd_ < 0) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category());
      read_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }
  std::uint64_t fileBytesRead() const override { return read_; }

 private:
  int fd_;
  std::string head_;
  std::size_t served_ = 0;
  std::uint64_t read_ = 0;
};

class PositionedSource final : public ByteSource {
 public:
  PositionedSource(int fd, std::uint64_t offset) : fd_(fd), offset_(offset) {}

  std::size_t read(char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category());
      // Advances by what arrived, not by what was asked, so a short pread continues at the next
      // unread byte.
      offset_ += static_cast<std::uint64_t>(n);
      read_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }
  std::uint64_t fileBytesRead() const override { return read_; }

 private:
  int fd_;
  std::uint64_t offset_;
  std::uint64_t read_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> sourceOf(OpenedFile&& file) { return std::make_unique<OpenedFileSource>(std::move(file)); }

std::unique_ptr<ByteSource> descriptorSource(int fd, std::string head) {
  return std::make_unique<DescriptorSource>(fd, std::move(head));
}

std::unique_ptr<ByteSource> positionedSource(int fd, std::uint64_t offset) {
  return std::make_unique<PositionedSource>(fd, offset);
}

}  // namespace tarvelo::core::detail
