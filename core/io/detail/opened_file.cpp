/*
 * Opens a path once and keeps its descriptor together with the bytes already taken from the start.
 * openForReading sets the descriptor, kind and size; readHead appends to head; decompress tests
 * those bytes and, on a match, routes later reads through a decoder. Head must hold enough bytes
 * before decompress is called, since it judges by them alone.
 */
#include "tarvelo/io/detail/opened_file.hpp"

#include "tarvelo/io/detail/byte_source.hpp"
#include "tarvelo/io/detail/decompressing_source.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

namespace tarvelo::core::detail {

// The source is left with -1, so that only one of the two destructors closes the descriptor.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : path(std::move(other.path)),
      fd(std::exchange(other.fd, -1)),
      regular(other.regular),
      size(other.size),
      head(std::move(other.head)),
      decoder(std::move(other.decoder)) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    path = std::move(other.path);
    fd = std::exchange(other.fd, -1);
    regular = other.regular;
    size = other.size;
    head = std::move(other.head);
    decoder = std::move(other.decoder);
  }
  return *this;
}

OpenedFile::~OpenedFile() {
  if (fd >= 0) ::close(fd);
}

void OpenedFile::readHead(std::size_t bytes) {
  const std::size_t start = head.size();
  // Grown to the full request first and cut back to what arrived: with 4 bytes held, 6 asked for
  // and 3 delivered before the end, head goes to 10 and then to 7.
  head.resize(start + bytes);
  std::size_t got = 0;
  while (got < bytes && decoder) {
    std::size_t n = 0;
    try {
      n = decoder->read(head.data() + start + got, bytes - got);
    } catch (const std::system_error& error) {
      head.resize(start + got);
      failOnFile("read", path, error.code().value());
    } catch (...) {
      head.resize(start + got);
      throw;
    }
    if (n == 0) break;
    got += n;
  }
  while (got < bytes && !decoder) {
    const ssize_t n = ::read(fd, head.data() + start + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      head.resize(start + got);
      failOnFile("read", path, errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(start + got);
}

int OpenedFile::release() { return std::exchange(fd, -1); }

bool OpenedFile::decompress(unsigned threads) {
  if (decoder) return true;
  const std::string_view compression = compressionOf(head);
  if (compression.empty()) return false;
  // The descriptor already stands after the bytes in head, so the decoder must be given them
  // before it reads on.
  decoder = decompressingSource(descriptorSource(fd, std::move(head)), compression, path, threads);
  // With threads to spare, a regular file is decompressed ahead of the reader.
  if (threads > 1 && regular) decoder = readAheadSource(std::move(decoder));
  // A moved-from string has an unspecified value; once cleared, head can collect decompressed
  // bytes from zero.
  head.clear();
  return true;
}

OpenedFile openForReading(const std::string& path) {
  OpenedFile file;
  file.path = path;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) failOnFile("open", path, errno);
  // From here on, a throw closes the descriptor through the destructor of file.
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) failOnFile("open", path, errno);
  if (S_ISDIR(info.st_mode)) failAs<FileError>(fileFailure("read", path, "it is a directory"));
  file.regular = S_ISREG(info.st_mode);
  if (file.regular) file.size = info.st_size;
  return file;
}

bool isCompressedData(const std::string& head) {
  return !compressionOf(head).empty();
}

}  // namespace tarvelo::core::detail
