#include "tarvelo/io/xyz_atom_counts.hpp"

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"

#include <cstdint>

namespace tarvelo::core {

void checkXyzAtomCounts(const std::string& path) {
  detail::LineReader lines(path);
  std::string_view line;
  while (lines.next(line)) {
    std::int64_t count = 0;
    if (!detail::parseInt(line, count)) return;
    if (count < 0) count = 0;
    // The comment line and one line of at least one byte per atom must follow.
    if (count > 0 && static_cast<std::uint64_t>(count) >= lines.bytesLeft())
      detail::failAt(
          lines, "the atom count " + std::to_string(count) + " is more than the rest of the file can hold");
    const auto wanted = static_cast<std::uint64_t>(count) + 1;
    if (lines.skipLines(wanted) < wanted) return;
  }
}

}  // namespace tarvelo::core
