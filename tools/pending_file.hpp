#pragma once

#include <sys/types.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tarvelo::tools {

/// A file the run writes could not be written; the message names it.
struct WriteFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The directory a file lies in, as the path names it ("." for a bare name).
std::string directoryOf(const std::string& path);

/// The temporary name of an output: beside the destination, private and short, so that a
/// destination name of any length leaves room for it.
std::string stagingPattern(const std::string& destination);

/// The mode a committed file or directory gets: 0666 (0777) less the umask, or the old file's
/// permission bits when it is a regular file of ours, never set-user-ID, set-group-ID or sticky.
mode_t committedMode(const std::string& destination, bool directory);

/// A file written under a private temporary name (mode 0600) beside its destination and put in
/// its place only when the whole run is complete, so that a failed run never leaves a partial
/// file and an existing one is replaced only by a complete one. A destination that exists and is
/// not a regular file (a device, a FIFO, /dev/stdout), or is a link to the file of standard output
/// or error (/dev/stdout redirected to a file), is written in place instead, unless another
/// user may have planted it: in a sticky directory (/tmp) a symbolic link, FIFO or device owned
/// by neither this user nor the directory's owner is refused.
class PendingFile {
 public:
  /// Creates the temporary file. Throws WriteFailure naming the destination when its directory is
  /// missing or not writable, the destination is a directory, or it is refused as planted.
  explicit PendingFile(const std::string& destination);
  ~PendingFile();  ///< removes the temporary file unless it was put in place
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  std::FILE* get() const { return file_; }
  const std::string& destination() const { return destination_; }
  /// Written in place (a device, a FIFO), not staged.
  bool inPlace() const { return temporary_.empty(); }

  /// Flushes and closes the file and gives it its final mode; nothing is replaced yet.
  void finish();
  /// Puts the finished file in place of the destination, keeping the old one under the
  /// temporary name until settle() or undo().
  void place();
  /// Puts the old file back (after place()); never throws.
  void undo() noexcept;
  /// Removes the old file (after place()).
  void settle() noexcept;

 private:
  /// Opens a destination that is no regular file for writing in place; false for one to stage.
  bool writeInPlace();
  /// Makes file_ of a descriptor opened for writing in place (-1: failed, errno says why).
  void openStream(int descriptor);

  std::string destination_;
  std::string temporary_;  ///< empty when written in place
  std::FILE* file_ = nullptr;
  mode_t mode_ = 0;
  bool placed_ = false;
  bool replacedOld_ = false;  ///< an old destination now sits at temporary_
};

}  // namespace tarvelo::tools
