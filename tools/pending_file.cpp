#include "pending_file.hpp"

#include "staged_paths.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace tarvelo::tools {
namespace {

[[noreturn]] void failToWrite(const std::string& destination, const std::string& reason) {
  throw WriteFailure(core::detail::fileFailure("write", destination, reason));
}

[[noreturn]] void failToWrite(const std::string& destination, int error) {
  failToWrite(destination, core::detail::systemReason(error));
}

/// Closes a descriptor when it goes out of scope.
struct HeldDescriptor {
  int descriptor;
  ~HeldDescriptor() {
    if (descriptor >= 0) ::close(descriptor);
  }
};

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

/// Whether `entry` lies in a sticky directory (anyone may add names, only their owner may take
/// them away: /tmp, /dev/shm) and is owned by neither this user nor the directory's owner, so
/// that another user may have planted it there for us. These are the kernel's protected_symlinks
/// and protected_fifos rules, applied here because machines may run with them off.
bool plantedByAnother(const struct stat& entry, const std::string& directory) {
  struct stat folder {};
  return ::stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
         entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

/// The directory that holds the file open at `descriptor` (its name as the kernel has it), or
/// empty for a file in no directory (a pipe, a socket).
std::string directoryHolding(int descriptor) {
  char name[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
  if (length <= 0 || name[0] != '/') return {};
  return directoryOf(std::string(name, static_cast<std::size_t>(length)));
}

/// This process's standard output or error when it is open on the file `found`, else -1.
int standardStreamOn(const struct stat& found) {
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open {};
    if (::fstat(stream, &open) == 0 && open.st_dev == found.st_dev && open.st_ino == found.st_ino)
      return stream;
  }
  return -1;
}

mode_t currentUmask() {
  // The mask can be read only by setting it, so it is set to 0 and put straight back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

// Gives "out" for "out/a.txt", "/" for "/a.txt" and "." for "a.txt".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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
  if (writeInPlace()) return;
  mode_ = committedMode(destination, false);
  temporary_ = stagingPattern(destination);
  // mkstemp creates the file with O_EXCL and mode 0600: no one else can open it meanwhile.
  const auto noSignal = holdStagedPaths();
  const int descriptor = ::mkstemp(temporary_.data());
  if (descriptor < 0) failToWrite(destination, errno);
  noteStagedPath(temporary_);
  file_ = ::fdopen(descriptor, "w+");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary_.c_str());
    forgetStagedPath(temporary_);
    failToWrite(destination, error);
  }
}

bool PendingFile::writeInPlace() {
  // Decided on the file the name holds when it is opened, never on a name looked at before: a
  // name can be another file by the time it is opened. O_PATH opens without following a link,
  // without blocking on a FIFO and without any effect on a device.
  HeldDescriptor entry{::open(destination_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  if (entry.descriptor < 0) return false;  // nothing there yet: the staged file is made beside it
  struct stat found {};
  if (::fstat(entry.descriptor, &found) != 0) failToWrite(destination_, errno);
  if (S_ISLNK(found.st_mode)) {
    if (plantedByAnother(found, directoryOf(destination_)))
      failToWrite(destination_,
                  "it is a symbolic link of another user in a sticky directory, which is never followed");
    HeldDescriptor target{::open(destination_.c_str(), O_PATH | O_CLOEXEC)};
    // A link to nothing is replaced by the staged file, as is a link to a regular file.
    if (target.descriptor < 0 || ::fstat(target.descriptor, &found) != 0) return false;
    std::swap(entry.descriptor, target.descriptor);
    // A link to the file this process's standard output or error writes to (/dev/stdout when it
    // is redirected to a file) is that stream: its file is written on where the stream stands,
    // never replaced, and the link stays a link.
    if (const int stream = standardStreamOn(found); stream >= 0 && S_ISREG(found.st_mode)) {
      openStream(::fcntl(stream, F_DUPFD_CLOEXEC, 0));
      return true;
    }
  }
  if (S_ISDIR(found.st_mode)) failToWrite(destination_, EISDIR);
  if (S_ISREG(found.st_mode)) return false;
  // Nothing to rename: a device or a pipe takes the output as it comes.
  if (plantedByAnother(found, directoryHolding(entry.descriptor)))
    failToWrite(destination_, std::string("it is ") + kindOf(found.st_mode) +
                                  " of another user in a sticky directory, which is never written into");
  // Reopened through the descriptor, so the file written is the file looked at. A FIFO blocks
  // here until someone reads it, as it would for any writer.
  const std::string opened = "/proc/self/fd/" + std::to_string(entry.descriptor);
  openStream(::open(opened.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  return true;
}

void PendingFile::openStream(int descriptor) {
  if (descriptor < 0) failToWrite(destination_, errno);
  file_ = ::fdopen(descriptor, "w");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(descriptor);
    failToWrite(destination_, error);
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
