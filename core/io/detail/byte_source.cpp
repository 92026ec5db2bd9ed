/*
 * Supplies bytes to the readers from an opened file, a borrowed descriptor, a fixed offset in a
 * file, or another source read ahead on its own thread. Sources that start with a head serve it
 * before they touch the descriptor, because those bytes have already been taken from it. The
 * read-ahead source passes blocks from a producer thread to the caller through a queue under one
 * mutex, and hands over a failure only after the blocks read before it.
 */
#include "tarvelo/io/detail/byte_source.hpp"

#include "tarvelo/io/detail/opened_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelo::core::detail {
namespace {

class OpenedFileSource final : public ByteSource {
 public:
  explicit OpenedFileSource(OpenedFile&& file) : file_(std::move(file)) {}

  std::size_t read(char* data, std::size_t size) override {
    if (served_ < file_.head.size()) {
      // One call never mixes head and file bytes, so a read that crosses the border comes back
      // short and the caller asks again.
      const std::size_t n = std::min(size, file_.head.size() - served_);
      std::memcpy(data, file_.head.data() + served_, n);
      served_ += n;
      if (served_ == file_.head.size()) {
        // The head is not needed again: its memory goes back.
        std::string().swap(file_.head);
        // With the head now empty, served_ must be 0 too; headDone_ tells fileBytesRead to use the
        // saved length instead.
        served_ = 0;
        headDone_ = true;
      }
      return n;
    }
    if (file_.decoder) return file_.decoder->read(data, size);
    for (;;) {
      const ssize_t n = ::read(file_.fd, data, size);
      // A signal that interrupts the read before any byte arrives is no failure, so the call is
      // repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category());
      fdBytes_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }

  std::uint64_t fileBytesRead() const override {
    if (file_.decoder) return file_.decoder->fileBytesRead();
    return fdBytes_ + (headDone_ ? headBytes_ : served_);
  }

 private:
  OpenedFile file_;
  std::size_t served_ = 0;
  bool headDone_ = false;
  // Initialised from file_, which must therefore stay declared above it; the length is saved
  // because the head is freed once served.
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
      // Head bytes count as read from the file, so progress includes what was taken before this
      // source existed.
      read_ += n;
      return n;
    }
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
      // pread takes its own offset and leaves the shared file position alone, so offset_ has to
      // advance by what was really read.
      const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category());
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

// One producer thread fills blocks and one caller drains them. The mutex guards the queue, the
// spare buffers and the flags, but is not held while the source is read, so a slow read does not
// keep the caller from blocks already queued.
class ReadAheadSource final : public ByteSource {
 public:
  explicit ReadAheadSource(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  ~ReadAheadSource() override {
    // No thread runs if start() was never called or failed, and then there is nothing to stop.
    if (!producer_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    // The producer uses the members of this object, so it must have ended before they are
    // destroyed. A read already under way is finished first.
    producer_.join();
  }
  /// Starts reading ahead; throws std::system_error when no thread can be started.
  void start() { producer_ = std::thread([this] { produce(); }); }
  /// The source, for reading without a thread of its own; only before start().
  std::unique_ptr<ByteSource> release() { return std::move(source_); }
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  std::size_t read(char* data, std::size_t size) override {
    if (size == 0) return 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!blocks_.empty()) {
        // A queued block has at least one unused byte: empty ones are not pushed and used-up ones
        // are popped. So n is above 0 and cannot be mistaken for the end.
        Block& block = blocks_.front();
        const std::size_t n = std::min(size, block.size - block.used);
        std::memcpy(data, block.bytes.data() + block.used, n);
        block.used += n;
        // Progress follows the block being consumed, not the producer, which may be several blocks
        // further on.
        fileBytes_ = block.fileBytes;
        if (block.used == block.size) {
          // The buffer goes back for reuse, and the notification wakes a producer waiting for room
          // in the queue.
          spare_.push_back(std::move(block.bytes));
          blocks_.pop_front();
          changed_.notify_all();
        }
        return n;
      }
      // Checked only once the queue is empty, so bytes read before the failure arrive first. The
      // exception stays set, and later reads throw it again.
      if (failure_) std::rethrow_exception(failure_);
      if (ended_) return 0;
      changed_.wait(lock);
    }
  }

  std::uint64_t fileBytesRead() const override {
    const std::lock_guard lock(mutex_);
    return fileBytes_;
  }

 private:
  static constexpr std::size_t blockBytes = std::size_t{1} << 20;
  static constexpr std::size_t blocksAhead = 4;

  struct Block {
    std::vector<char> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
    std::uint64_t fileBytes = 0;  ///< of the file, once this block was read
  };

  void produce() {
    for (;;) {
      std::vector<char> bytes;
      {
        std::unique_lock lock(mutex_);
        // At most four blocks of 1 MiB are queued; stop_ is part of the condition so that the
        // destructor can wake a producer facing a full queue.
        changed_.wait(lock, [&] { return stop_ || blocks_.size() < blocksAhead; });
        if (stop_) return;
        if (!spare_.empty()) {
          bytes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      bytes.resize(blockBytes);
      std::size_t got = 0;
      std::exception_ptr failure;
      try {
        // Short reads are gathered until the block is full, so a block below 1 MiB means the end
        // or a failure and not just a small read.
        while (got < bytes.size()) {
          const std::size_t n = source_->read(bytes.data() + got, bytes.size() - got);
          if (n == 0) break;
          got += n;
        }
      } catch (...) {
        // An exception must not leave the thread function, which would end the program; it is kept
        // for the caller's thread to throw.
        failure = std::current_exception();
      }
      const std::lock_guard lock(mutex_);
      // Bytes gathered before a failure are still queued, for example the first 300 of a block
      // whose next read throws.
      if (got > 0) blocks_.push_back({std::move(bytes), got, 0, source_->fileBytesRead()});
      if (failure) failure_ = failure;
      if (failure || got < blockBytes) ended_ = true;
      changed_.notify_all();
      if (ended_) return;
    }
  }

  // fileBytesRead of this source is also called only by the producer, which stores the result in
  // each block.
  std::unique_ptr<ByteSource> source_;  // read by the producer alone once it runs
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> blocks_;
  std::vector<std::vector<char>> spare_;
  std::uint64_t fileBytes_ = 0;
  std::exception_ptr failure_;
  bool ended_ = false;
  bool stop_ = false;
  std::thread producer_;
};

}  // namespace

std::unique_ptr<ByteSource> readAheadSource(std::unique_ptr<ByteSource> source) {
  auto ahead = std::make_unique<ReadAheadSource>(std::move(source));
  try {
    ahead->start();
  } catch (const std::system_error&) {
    // The failed start left no thread behind, so the inner source is untouched and can be handed
    // back.
    return ahead->release();  // under a limit on threads the bytes come as they are read
  }
  return ahead;
}

std::unique_ptr<ByteSource> sourceOf(OpenedFile&& file) { return std::make_unique<OpenedFileSource>(std::move(file)); }

std::unique_ptr<ByteSource> descriptorSource(int fd, std::string head) {
  return std::make_unique<DescriptorSource>(fd, std::move(head));
}

std::unique_ptr<ByteSource> positionedSource(int fd, std::uint64_t offset) {
  return std::make_unique<PositionedSource>(fd, offset);
}

}  // namespace tarvelo::core::detail
