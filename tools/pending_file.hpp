#pragma once

#include <cstdio>
#include <string>

namespace tarvelo::tools {

/// A file written beside its destination under a temporary name and renamed onto it only when
/// complete, so that a failed run never leaves a partial file and an existing one is replaced
/// only by a complete one.
class PendingFile {
 public:
  /// Creates the temporary file. Throws std::runtime_error naming the destination when the
  /// directory is missing or not writable.
  explicit PendingFile(const std::string& destination);
  ~PendingFile();  ///< removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  std::FILE* get() const { return file_; }
  /// Empties the file to start over.
  void restart();
  /// Flushes, closes and renames onto the destination. Throws std::runtime_error on failure.
  void commit();

 private:
  std::string destination_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};

}  // namespace tarvelo::tools
