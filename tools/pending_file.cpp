/*
 * Stages one output file under a temporary name and renames it over the destination, and supplies
 * the naming and mode rules that the picture directory shares. The caller writes through get(),
 * then calls finish() and place(), then undo() or settle(). A destination that is neither a
 * regular file nor a directory is opened directly, and the empty temporary_ then turns the
 * renaming steps into no-ops.
 */
#include "pending_file.hpp"

#include "staged_paths.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tarvelo::tools {
namespace {

[[noreturn]] void failToWrite(const std::string& destination, int error) {
  throw WriteFailure(core::detail::fileFailure("write", destination, core::detail::systemReason(error)));
}

// Gives "out" for "out/a.txt", "/" for "/a.txt" and "." for "a.txt".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t currentUmask() {
  // The mask can be read only by setting it, so it is set to 0 and put straight back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string stagingPattern(const std::string& destination) {
  std::string path = destination;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string directory = directoryOf(path);
  // "out/pics/" gives "out/.tarvelo-XXXXXX". The root is special-cased so that the path does not
  // start with two slashes. Staying in the destination's directory keeps the later rename within
  // one directory.
  return (directory == "/" ? "" : directory) + "/.tarvelo-XXXXXX";
}

mode_t committedMode(const std::string& destination, bool directory) {
  struct stat old {};
  // lstat looks at a link itself, which is neither type, so a linked destination gets the default
  // mode.
  const bool ours = ::lstat(destination.c_str(), &old) == 0 && old.st_uid == ::geteuid() &&
                    (directory ? S_ISDIR(old.st_mode) : S_ISREG(old.st_mode));
  if (ours) return old.st_mode & 0777;
  // With a umask of 022 a new file gets 0644 and a new directory 0755.
  return (directory ? 0777 : 0666) & ~currentUmask();
}

PendingFile::PendingFile(const std::string& destination) : destination_(destination) {
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) failToWrite(destination, EISDIR);
    if (!S_ISREG(existing.st_mode)) {
      // Nothing to rename: a device or a pipe takes the output as it comes.
      const int descriptor = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (descriptor < 0) failToWrite(destination, errno);
      file_ = ::fdopen(descriptor, "w");
      if (file_ == nullptr) {
        // close() may change errno, so the reason is saved first.
        const int error = errno;
        ::close(descriptor);
        failToWrite(destination, error);
      }
      return;
    }
  }
  mode_ = committedMode(destination, false);
  temporary_ = stagingPattern(destination);
  // mkstemp creates the file with O_EXCL and mode 0600: no one else can open it meanwhile.
  const int descriptor = ::mkstemp(temporary_.data());
  if (descriptor < 0) failToWrite(destination, errno);
  noteStagedPath(temporary_);
  file_ = ::fdopen(descriptor, "w+");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary_.c_str());
    // The destructor does not run when a constructor throws, so the descriptor, the file and its
    // note are all undone by hand here.
    forgetStagedPath(temporary_);
    failToWrite(destination, error);
  }
}

PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (temporary_.empty()) return;
  // Unplaced, temporary_ is this run's file; with replacedOld_ set it is the old one. Either way
  // it is surplus.
  if (!placed_ || replacedOld_) ::unlink(temporary_.c_str());
  forgetStagedPath(temporary_);
}

void PendingFile::finish() {
  std::FILE* file = file_;
  // Given up before anything can throw, so the destructor does not close the stream again. get()
  // returns null from here on, and finish() must not be called twice.
  file_ = nullptr;
  errno = 0;
  // ferror also catches a failed write made earlier through get(), even if this flush succeeds.
  int error = std::fflush(file) != 0 || std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  // The mode is set while the descriptor is still open, and not at all for a device or pipe
  // written in place.
  if (error == 0 && !temporary_.empty() && ::fchmod(::fileno(file), mode_) != 0) error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) failToWrite(destination_, error);
}

void PendingFile::place() {
  // placed_ stays false here, so undo() does nothing for output that has already gone out.
  if (temporary_.empty()) return;
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_NOREPLACE) == 0) {
    placed_ = true;
    return;
  }
  // EEXIST means there is an old file; the exchange parks it at temporary_, where undo() can fetch
  // it back.
  if (errno == EEXIST &&
      ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) == 0) {
    placed_ = replacedOld_ = true;
    return;
  }
  // A file system without these flags: a plain rename, which cannot be undone.
  if ((errno == EINVAL || errno == ENOSYS) && ::rename(temporary_.c_str(), destination_.c_str()) == 0) {
    placed_ = true;
    return;
  }
  failToWrite(destination_, errno);
}

void PendingFile::undo() noexcept {
  if (!placed_) return;
  if (replacedOld_)
    ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE);
  else
    ::rename(destination_.c_str(), temporary_.c_str());
  // The destructor now sees an unplaced file and unlinks it.
  placed_ = replacedOld_ = false;
}

void PendingFile::settle() noexcept {
  // Past this point the old file is gone and undo() can no longer restore it.
  if (replacedOld_) ::unlink(temporary_.c_str());
  replacedOld_ = false;
}

}  // namespace tarvelo::tools
