#include "tarvelo/io/detail/xyz_atom_counts.hpp"

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarvelo::core::detail {

void checkXyzAtomCounts(const std::string& path) {
  // A pipe would lose to this walk the bytes ASE has to read.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) detail::failOnFile("open", path, errno);
  if (!S_ISREG(info.st_mode)) return;
  checkXyzAtomCounts(openForReading(path));
}

void checkXyzAtomCounts(OpenedFile&& file) {
  if (!file.regular || ::lseek(file.fd, 0, SEEK_SET) != 0) return;
  file.head.clear();
  file.readHead(10);
  // ASE decompresses what this walk would read as bytes: it steps aside.
  if (isCompressedData(file.head)) return;
  LineReader lines(std::move(file));
  std::string_view line;
  try {
    while (lines.next(line)) {
      std::int64_t count = 0;
      if (!parseInt(line, count)) return;
      if (count < 0) count = 0;
      // The comment line and one line of at least one byte per atom must follow.
      if (count > 0 && static_cast<std::uint64_t>(count) >= lines.bytesLeft())
        failAt(
            lines, "the atom count " + std::to_string(count) + " is more than the rest of the file can hold");
      const auto wanted = static_cast<std::uint64_t>(count) + 1;
      if (lines.skipLines(wanted) < wanted) return;
    }
  } catch (const UnsupportedFeature&) {
    // Lines that end in a lone carriage return: ASE reads them as lines, this walk does not.
  }
}

}  // namespace tarvelo::core::detail
