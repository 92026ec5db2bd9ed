#include "tarvelo/io/pdbx_content.hpp"

#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/detail/pdbx_content.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvelo::core {

PdbxContent pdbxContent(const std::string& path) {
  // A FIFO, a pipe or a device is never opened here: it could block, or lose to this test
  // the text that ASE has to read.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return PdbxContent::None;
  detail::OpenedFile file;
  file.path = path;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return PdbxContent::None;
  file.regular = true;
  return detail::pdbxContent(file);
}

Structure readPdbxContent(const std::string& path) {
  return detail::readPdbx(detail::openForReading(path)).structure;
}

}  // namespace tarvelo::core
