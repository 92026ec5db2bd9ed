#include "tarvelo/io/detail/pdbx_content.hpp"

#include "tarvelo/io/detail/opened_file.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace tarvelo::core::detail {
namespace {

constexpr std::size_t prefixBytes = static_cast<std::size_t>(64)
                                    << 20;  // of the file, or of its decompressed text
constexpr int examinedLines = 200000;

/// Feeds text through the line rule without keeping more than the start of one line.
class LineScanner {
 public:
  /// The answer once the text has decided it; nothing while it has not.
  std::optional<bool> feed(std::string_view text) {
    for (const char c : text) {
      if (c == '\n') {
        if (++lines_ >= examinedLines) return false;
        length_ = 0;
      } else if (length_ < head_.size()) {
        head_[length_++] = c;
        if (length_ == head_.size()) {
          const std::string_view head(head_.data(), head_.size());
          if (head == "_atom_site.Cartn_x") return true;
          if (head == "_atom_site_fract_x") return false;
        }
      }
    }
    return std::nullopt;
  }

 private:
  std::array<char, 18> head_{};
  std::size_t length_ = 0;
  int lines_ = 0;
};

/// Reads the file from `offset` on, for files that can be read at any offset.
ssize_t readAt(int fd, void* buffer, std::size_t bytes, std::size_t& offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) offset += static_cast<std::size_t>(n);
    return n;
  }
}

bool scanGzip(int fd, std::size_t offset, const unsigned char* start, std::size_t startLength) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  LineScanner scanner;
  std::array<unsigned char, 1 << 16> input{}, output{};
  std::memcpy(input.data(), start, startLength);
  std::size_t inputLength = startLength;
  std::size_t produced = 0;
  std::optional<bool> answer;
  for (bool end = false; !answer && !end && produced < prefixBytes;) {
    if (inputLength == 0) {
      if (fd < 0) break;
      const ssize_t n = readAt(fd, input.data(), input.size(), offset);
      if (n <= 0) break;
      inputLength = static_cast<std::size_t>(n);
    }
    stream.next_in = input.data();
    stream.avail_in = static_cast<unsigned>(inputLength);
    while (!answer && stream.avail_in > 0 && produced < prefixBytes) {
      stream.next_out = output.data();
      stream.avail_out = static_cast<unsigned>(output.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        end = true;
        break;
      }
      const std::size_t n = output.size() - stream.avail_out;
      produced += n;
      answer = scanner.feed({reinterpret_cast<const char*>(output.data()), n});
      if (status == Z_STREAM_END) {
        end = true;
        break;
      }
    }
    inputLength = 0;
  }
  inflateEnd(&stream);
  return answer.value_or(false);
}

}  // namespace

PdbxContent pdbxContent(const OpenedFile& file) {
  std::array<char, 1 << 16> buffer{};
  const std::string_view head(file.head);
  const int fd = file.regular ? file.fd : -1;
  LineScanner scanner;
  std::size_t offset = 0;
  for (std::size_t consumed = 0; consumed < prefixBytes;) {
    std::string_view chunk;
    if (fd >= 0) {
      const ssize_t n = readAt(fd, buffer.data(), buffer.size(), offset);
      if (n <= 0) break;
      chunk = {buffer.data(), static_cast<std::size_t>(n)};
    } else {
      if (consumed >= head.size()) break;
      chunk = head.substr(consumed, buffer.size());
    }
    if (consumed == 0 && chunk.size() >= 2 && static_cast<unsigned char>(chunk[0]) == 0x1f &&
        static_cast<unsigned char>(chunk[1]) == 0x8b)
      return scanGzip(fd, offset, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size())
                 ? PdbxContent::GzipPlain
                 : PdbxContent::None;
    consumed += chunk.size();
    if (const std::optional<bool> answer = scanner.feed(chunk))
      return *answer ? PdbxContent::Plain : PdbxContent::None;
  }
  return PdbxContent::None;
}

PdbxContent pdbxContent(const std::string& path) {
  // A FIFO, a pipe or a device is never opened here: it could block, or lose to this test
  // the text that ASE has to read.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return PdbxContent::None;
  OpenedFile file;
  file.path = path;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return PdbxContent::None;
  file.regular = true;
  return pdbxContent(file);
}

std::string compressedPdbxMessage(const std::string& path) {
  return fileFailure("read", path) +
         " It is a gzip-compressed PDBx/mmCIF file; decompress it (for example with gunzip) and read the "
         "uncompressed file.";
}

}  // namespace tarvelo::core::detail
