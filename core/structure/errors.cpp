#include "tarvelo/structure/errors.hpp"

namespace tarvelo::core {

// Out of line, so that each class has one home for its type information, shared across libraries.
Error::~Error() = default;
FileError::~FileError() = default;
FileNotFoundError::~FileNotFoundError() = default;
FormatError::~FormatError() = default;
UsageError::~UsageError() = default;
AnalysisError::~AnalysisError() = default;

ErrorKind errorKindOf(const std::exception& error) {
  const auto* ours = dynamic_cast<const Error*>(&error);
  return ours ? ours->kind() : ErrorKind::Other;
}

}  // namespace tarvelo::core
