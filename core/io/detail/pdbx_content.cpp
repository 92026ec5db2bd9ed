#include "tarvelo/io/detail/pdbx_content.hpp"

#include "tarvelo/io/detail/byte_source.hpp"
#include "tarvelo/io/detail/decompressing_source.hpp"
#include "tarvelo/io/detail/descriptor_stream.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <istream>
#include <memory>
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

PdbxContent scan(ByteSource& text) {
  std::array<char, 1 << 16> buffer{};
  LineScanner scanner;
  for (std::size_t consumed = 0; consumed < prefixBytes;) {
    const std::size_t n = text.read(buffer.data(), buffer.size());
    if (n == 0) break;
    consumed += n;
    if (const std::optional<bool> answer = scanner.feed({buffer.data(), n}))
      return *answer ? PdbxContent::Plain : PdbxContent::None;
  }
  return PdbxContent::None;
}

}  // namespace

PdbxContent pdbxContent(const OpenedFile& file) {
  try {
    if (file.regular) {
      // Read from the start without moving the descriptor: the chosen reader goes on from it.
      std::array<char, 10> start{};
      const ssize_t n = ::pread(file.fd, start.data(), start.size(), 0);
      const std::string_view compression =
          compressionOf(std::string_view(start.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
      std::unique_ptr<ByteSource> text = positionedSource(file.fd, 0);
      if (!compression.empty()) text = decompressingSource(std::move(text), compression, file.path);
      return scan(*text);
    }
    // Of anything else only the head already read, decompressed when the file is compressed.
    std::unique_ptr<ByteSource> text = descriptorSource(-1, file.head);
    const std::string_view compression = file.compressed() ? std::string_view() : compressionOf(file.head);
    if (!compression.empty()) text = decompressingSource(std::move(text), compression, file.path);
    return scan(*text);
  } catch (const std::exception&) {
    // Unreadable or corrupt data is no PDBx; the reader that takes the file says what is wrong.
    return PdbxContent::None;
  }
}

PdbxFile readPdbx(OpenedFile&& file) {
  const std::string path = file.path;
  // Enough of the start to tell a compression by.
  if (!file.compressed() && file.head.size() < 10) file.readHead(10 - file.head.size());
  file.decompress();
  DescriptorStreamBuf buffer(std::move(file));
  std::istream input(&buffer);
  // A failed read or a corrupt compressed stream is reported as itself, not as a bad stream.
  input.exceptions(std::ios::badbit);
  return readPdbxStreamCounting(input, path);
}

}  // namespace tarvelo::core::detail
