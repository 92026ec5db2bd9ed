/*
 * Stages a run's files in a directory beside the destination and swaps it in by renaming. The
 * calls go in order: construct, write() for each file, finish(), place(), then settle() to keep
 * the result or undo() to take it back. After a swap temporary_ names the old directory, and
 * placed_ and replacedOld_ tell the destructor what it may remove.
 */
#include "pending_directory.hpp"

#include "pending_file.hpp"
#include "staged_paths.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace tarvelo::tools {
namespace {

[[noreturn]] void failToWrite(const std::string& destination, const std::string& reason) {
  throw WriteFailure(core::detail::fileFailure("write", destination, reason));
}

[[noreturn]] void failToWrite(const std::string& destination, int error) {
  failToWrite(destination, core::detail::systemReason(error));
}

/// What a run writes into the directory: the directory is replaced whole, so anything else in it
/// would be lost.
bool isRunPicture(const std::filesystem::directory_entry& entry) {
  // The whole name must match: frame-000012.svg passes, frame-12.svg does not. Links are refused
  // separately, because is_regular_file follows them.
  static const std::regex picture("frame-[0-9]{6,}\\.svg|course\\.svg");
  std::error_code ignored;
  return entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
         std::regex_match(entry.path().filename().string(), picture);
}

// Errors are dropped because the callers, the destructor and settle(), cannot report them.
void removeAll(const std::string& directory) {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace

PendingDirectory::PendingDirectory(const std::string& destination) : destination_(destination) {
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0) {
    if (!S_ISDIR(existing.st_mode)) failToWrite(destination, ENOTDIR);
    // Replacing a directory writes its ".." entry: the directory itself must be writable.
    if (::access(destination.c_str(), W_OK | X_OK) != 0) failToWrite(destination, errno);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(destination, error))
      if (!isRunPicture(entry))
        failToWrite(destination,
                    "it holds '" + entry.path().filename().string() +
                        "', which is no picture of a run, and the run replaces the directory whole");
    // If the directory cannot be opened, the loop makes no pass and the reason is found here.
    if (error) failToWrite(destination, error.value());
  }
  mode_ = committedMode(destination, true);
  temporary_ = stagingPattern(destination);
  // mkdtemp makes it 0700: no one else can plant files in it.
  const auto noSignal = holdStagedPaths();
  // mkdtemp fills in the pattern in place, so temporary_ holds the real name from here on.
  if (::mkdtemp(temporary_.data()) == nullptr) failToWrite(destination, errno);
  noteStagedPath(temporary_);
}

PendingDirectory::~PendingDirectory() {
  if (!placed_) {
    for (const std::string& path : written_) ::unlink(path.c_str());
    removeAll(temporary_);
  } else if (replacedOld_) {
    removeAll(temporary_);
  }
  for (const std::string& path : written_) forgetStagedPath(path);
  forgetStagedPath(temporary_);
}

void PendingDirectory::write(const std::string& name, const std::string& content) {
  const std::string path = temporary_ + "/" + name;
  int descriptor = -1;
  {
    const auto noSignal = holdStagedPaths();
    // O_EXCL makes a second write() of the same name fail instead of overwriting the first.
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) failToWrite(destination_, errno);
    written_.push_back(path);
    noteStagedPath(path);
  }
  std::FILE* file = ::fdopen(descriptor, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(descriptor);
    failToWrite(destination_, error);
  }
  errno = 0;
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // errno was cleared before writing, so 0 here means no reason was given and EIO stands in.
  int error = written ? 0 : (errno != 0 ? errno : EIO);
  // Closing flushes what is still buffered, so a full disk may show only now; an earlier error is
  // kept.
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) failToWrite(destination_, error);
}

void PendingDirectory::finish() {
  if (::chmod(temporary_.c_str(), mode_) != 0) failToWrite(destination_, errno);
}

void PendingDirectory::place() {
  // Trailing slashes go, so "pictures/" is renamed as "pictures".
  std::string destination = destination_;
  while (destination.size() > 1 && destination.back() == '/') destination.pop_back();
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
    placed_ = true;
    return;
  }
  // The name is taken: both directories change places in one step, so the destination is never
  // absent.
  if (errno == EEXIST &&
      ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
    placed_ = replacedOld_ = true;
    return;
  }
  failToWrite(destination_, errno);
}

// Must come before settle(), which gives up the old directory. Clearing both flags leaves the new
// files to the destructor.
void PendingDirectory::undo() noexcept {
  if (!placed_) return;
  std::string destination = destination_;
  while (destination.size() > 1 && destination.back() == '/') destination.pop_back();
  if (replacedOld_)
    ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE);
  else
    ::rename(destination.c_str(), temporary_.c_str());
  placed_ = replacedOld_ = false;
}

// placed_ stays true, so the destructor leaves the new directory alone.
void PendingDirectory::settle() noexcept {
  if (replacedOld_) removeAll(temporary_);
  replacedOld_ = false;
}

}  // namespace tarvelo::tools
