#include "pending_directory.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace tarvelo::tools {
namespace {

using core::detail::failOnFile;

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

PendingDirectory::PendingDirectory(const std::string& destination) : destination_(destination) {
  struct stat existing;
  if (::stat(destination.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode))
    failOnFile("write", destination, ENOTDIR);
  temporary_ = withoutTrailingSlashes(destination) + ".tmp-XXXXXX";
  if (::mkdtemp(temporary_.data()) == nullptr) failOnFile("write", destination, errno);
  // mkdtemp keeps others out; a new destination gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temporary_.c_str(), 0777 & ~mask);
}

PendingDirectory::~PendingDirectory() {
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove_all(temporary_, ignored);
}

void PendingDirectory::write(const std::string& name, const std::string& content) {
  const std::string path = temporary_ + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) failOnFile("write", destination_, errno);
  errno = 0;
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  int error = written ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) failOnFile("write", destination_, error);
}

void PendingDirectory::restart() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(temporary_, error))
    std::filesystem::remove(entry.path(), error);
}

void PendingDirectory::commit() {
  struct stat existing;
  if (::stat(destination_.c_str(), &existing) != 0) {
    // A new directory: the temporary one takes its name whole.
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) failOnFile("write", destination_, errno);
    committed_ = true;
    return;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(temporary_, error)) {
    const std::string target = destination_ + "/" + entry.path().filename().string();
    if (::rename(entry.path().c_str(), target.c_str()) != 0) failOnFile("write", destination_, errno);
  }
  if (error) failOnFile("write", destination_, error.value());
  std::filesystem::remove(temporary_, error);
  committed_ = true;
}

}  // namespace tarvelo::tools
