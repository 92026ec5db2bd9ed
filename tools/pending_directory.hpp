#pragma once

#include <string>

namespace tarvelo::tools {

/// Files written into a temporary directory beside their destination directory and moved into
/// it only when all are complete, so that a failed run leaves no half-written files behind.
class PendingDirectory {
 public:
  /// Creates the temporary directory. Throws std::runtime_error naming the destination when it
  /// is not a directory or its parent is missing or not writable.
  explicit PendingDirectory(const std::string& destination);
  ~PendingDirectory();  ///< removes the temporary directory unless committed
  PendingDirectory(const PendingDirectory&) = delete;
  PendingDirectory& operator=(const PendingDirectory&) = delete;

  /// Writes one file; throws std::runtime_error on failure.
  void write(const std::string& name, const std::string& content);
  /// Removes what was written, to start over.
  void restart();
  /// Moves every file into the destination (created when missing), replacing files of the same
  /// name. Throws std::runtime_error on failure.
  void commit();

 private:
  std::string destination_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace tarvelo::tools
