#include "tarvelo/io/detail/opened_file.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace tarvelo::core::detail {

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : path(std::move(other.path)),
      fd(std::exchange(other.fd, -1)),
      regular(other.regular),
      size(other.size),
      head(std::move(other.head)) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    path = std::move(other.path);
    fd = std::exchange(other.fd, -1);
    regular = other.regular;
    size = other.size;
    head = std::move(other.head);
  }
  return *this;
}

OpenedFile::~OpenedFile() {
  if (fd >= 0) ::close(fd);
}

void OpenedFile::readHead(std::size_t bytes) {
  const std::size_t start = head.size();
  head.resize(start + bytes);
  std::size_t got = 0;
  while (got < bytes) {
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

OpenedFile openForReading(const std::string& path) {
  OpenedFile file;
  file.path = path;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) failOnFile("open", path, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) failOnFile("open", path, errno);
  if (S_ISDIR(info.st_mode)) fail(fileFailure("read", path, "it is a directory"));
  file.regular = S_ISREG(info.st_mode);
  if (file.regular) file.size = info.st_size;
  return file;
}

bool isCompressedData(const std::string& head) {
  const std::string_view data(head);
  return data.starts_with("\x1f\x8b") || data.starts_with("BZh") ||
         data.starts_with(std::string_view("\xfd" "7zXZ\0", 6)) || data.starts_with("\x28\xb5\x2f\xfd");
}

}  // namespace tarvelo::core::detail
