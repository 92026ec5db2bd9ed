#include "pending_file.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvelo::tools {
namespace {

using core::detail::failOnFile;

/// The mode a newly created file gets: an existing destination's mode, else 0666 less the umask.
mode_t modeFor(const std::string& destination) {
  struct stat existing;
  if (::stat(destination.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PendingFile::PendingFile(const std::string& destination) : destination_(destination) {
  struct stat existing;
  if (::stat(destination.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
    failOnFile("write", destination, EISDIR);
  temporary_ = destination + ".tmp-XXXXXX";
  const int descriptor = ::mkstemp(temporary_.data());
  if (descriptor < 0) failOnFile("write", destination, errno);
  ::fchmod(descriptor, modeFor(destination));
  file_ = ::fdopen(descriptor, "w+");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary_.c_str());
    failOnFile("write", destination, error);
  }
}

PendingFile::~PendingFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    ::unlink(temporary_.c_str());
  }
}

void PendingFile::restart() {
  std::fflush(file_);
  if (::ftruncate(::fileno(file_), 0) != 0) failOnFile("write", destination_, errno);
  std::rewind(file_);
}

void PendingFile::commit() {
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  int error = std::fflush(file) != 0 || std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary_.c_str());
    failOnFile("write", destination_, error);
  }
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    error = errno;
    ::unlink(temporary_.c_str());
    failOnFile("write", destination_, error);
  }
}

}  // namespace tarvelo::tools
