#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvelo::tools {

/// Files written into a private temporary directory (mode 0700) beside their destination
/// directory, which takes the destination's place as a whole only when the whole run is complete:
/// a failed run leaves the old pictures, and two runs into one directory never mix theirs.
class PendingDirectory {
 public:
  /// Creates the temporary directory. Throws WriteFailure naming the destination when it is not a
  /// directory, cannot be replaced (not writable, or holding anything but a run's pictures:
  /// frame-NNNNNN.svg and course.svg), or its parent is missing or not writable.
  explicit PendingDirectory(const std::string& destination);
  ~PendingDirectory();  ///< removes the temporary directory unless it was put in place
  PendingDirectory(const PendingDirectory&) = delete;
  PendingDirectory& operator=(const PendingDirectory&) = delete;

  const std::string& destination() const { return destination_; }

  /// Writes one new file; throws WriteFailure on failure.
  void write(const std::string& name, const std::string& content);
  /// Gives the directory its final mode; nothing is replaced yet.
  void finish();
  /// Puts the directory in place of the destination, keeping the old one under the temporary name
  /// until settle() or undo().
  void place();
  /// Puts the old directory back (after place()); never throws.
  void undo() noexcept;
  /// Removes the old directory (after place()).
  void settle() noexcept;

 private:
  std::string destination_;
  std::string temporary_;
  std::vector<std::string> written_;  ///< paths of the files written, for removal
  mode_t mode_ = 0;
  bool placed_ = false;
  bool replacedOld_ = false;  ///< an old destination now sits at temporary_
};

}  // namespace tarvelo::tools
