#pragma once

// The library's failures by kind. Each still says what went wrong in a full sentence; the kind
// tells a front end what to make of it (Python picks its exception type, the analyzer its
// message and exit status) without reading the text.

#include "tarvelo/core_export.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarvelo::core {

/// What kind of failure an Error is.
enum class ErrorKind : std::uint8_t {
  Other,               ///< none of the kinds below
  File,                ///< a file cannot be opened, read or written (the system says why)
  FileNotFound,        ///< a file that is asked for does not exist
  Format,              ///< a file's content is not what its format says
  Usage,               ///< an argument out of range, or not for this file
  UnsupportedFeature,  ///< a file uses what the reader does not read
  Analysis,            ///< a frame cannot be analysed
};

/// A failure of the library, of some kind.
class TARVELO_CORE_EXPORT Error : public std::runtime_error {
 public:
  /// A failure of that kind, said by `message` in a full sentence.
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ~Error() override;
  /// What kind of failure it is.
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

/// A file cannot be opened, read or written.
struct TARVELO_CORE_EXPORT FileError : Error {
  /// The failure said by `message`; `kind` is File, or FileNotFound for FileNotFoundError.
  explicit FileError(const std::string& message, ErrorKind kind = ErrorKind::File) : Error(kind, message) {}
  ~FileError() override;
};

/// A file does not exist.
struct TARVELO_CORE_EXPORT FileNotFoundError : FileError {
  /// The failure said by `message`.
  explicit FileNotFoundError(const std::string& message) : FileError(message, ErrorKind::FileNotFound) {}
  ~FileNotFoundError() override;
};

/// A file's content is not what its format says.
struct TARVELO_CORE_EXPORT FormatError : Error {
  /// The failure said by `message`.
  explicit FormatError(const std::string& message) : Error(ErrorKind::Format, message) {}
  ~FormatError() override;
};

/// An argument out of range, or not for this file.
struct TARVELO_CORE_EXPORT UsageError : Error {
  /// The failure said by `message`.
  explicit UsageError(const std::string& message) : Error(ErrorKind::Usage, message) {}
  ~UsageError() override;
};

/// A frame cannot be analysed.
struct TARVELO_CORE_EXPORT AnalysisError : Error {
  /// The failure said by `message`.
  explicit AnalysisError(const std::string& message) : Error(ErrorKind::Analysis, message) {}
  ~AnalysisError() override;
};

/// The kind of any exception: an Error's own, Other for the rest.
TARVELO_CORE_EXPORT ErrorKind errorKindOf(const std::exception& error);

}  // namespace tarvelo::core
