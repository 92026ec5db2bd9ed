/*
 * Recognises binary trajectory formats by name, by extension or by first bytes, and hands an
 * opened input to the matching reader. The format table supplies names, content tests and readers,
 * while the byte tests here look only at the head they are given and answer false when it is too
 * short. Two helpers serve the readers: one converts a GROMACS box and one shortens numbers for
 * messages.
 */
#include "tarvelo/io/detail/binary_readers.hpp"

#include "tarvelo/io/detail/trajectory_formats.hpp"

#include <cstdio>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tarvelo::core::detail {

std::string shortNumber(double value) {
  char text[32];
  // Keeps six significant digits, so 0.1234567 becomes "0.123457"; even "-1.79769e+308" fits the
  // array.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

Cell gromacsBox(const BinaryPlace& place, std::uint64_t at, const double box[9], double toAngstrom) {
  bool zero = true;
  for (int k = 0; k < 9; ++k) {
    // Checked in Å: a double in nm near the largest finite one overflows on conversion.
    if (!std::isfinite(toAngstrom * box[k])) place.fail(at, "the box holds a non-finite number");
    zero = zero && box[k] == 0.0;
  }
  // The zero test uses the unconverted numbers, and one non-zero entry is enough to make a
  // periodic cell.
  if (zero) return Cell{};
  Cell cell;
  cell.a = Vec3{box[0], box[1], box[2]} * toAngstrom;
  cell.b = Vec3{box[3], box[4], box[5]} * toAngstrom;
  cell.c = Vec3{box[6], box[7], box[8]} * toAngstrom;
  cell.pbc = {true, true, true};
  return cell;
}


bool isBinaryFormat(std::string_view format) {
  const TrajectoryFormat* described = trajectoryFormatNamed(format);
  // The name is compared again so that only the table's own spelling counts, whatever else the
  // lookup may accept.
  return described != nullptr && described->binary && described->name == format;
}

std::string binaryFormatOfContent(std::string_view head) {
  // The first format in table order whose test passes wins; formats without a test are passed
  // over.
  for (const TrajectoryFormat& format : trajectoryFormats())
    if (const ContentTest test = contentTestOf(format.name); test != nullptr && test(head))
      return std::string(format.name);
  return {};
}

bool isDcdStart(std::string_view head) {
  // The marker width shifts the text: "CORD" begins at byte 4 after a 32-bit marker and at byte 8
  // after a 64-bit one.
  for (bool big : {false, true}) {
    if (head.size() >= 8 && loadU32(head.data(), big) == 84 && head.substr(4, 4) == "CORD") return true;
    if (head.size() >= 12 && loadU64(head.data(), big) == 84 && head.substr(8, 4) == "CORD") return true;
  }
  return false;
}

bool isXtcStart(std::string_view head) {
  // The second word must be non-negative when read as a signed 32-bit integer, which rejects
  // chance matches on the magic number alone.
  return head.size() >= 8 && loadU32(head.data(), true) == 1995 &&
         loadU32(head.data() + 4, true) < (std::uint32_t{1} << 31);
}

bool isTrrStart(std::string_view head) {
  // The magic, the length of "GMX_trn_file" with its terminator, then the string itself.
  return head.size() >= 24 && loadU32(head.data(), true) == 1993 && loadU32(head.data() + 4, true) == 13 &&
         loadU32(head.data() + 8, true) == 12 && head.substr(12, 12) == "GMX_trn_file";
}

bool isNetcdfStart(std::string_view head) {
  // Classic NetCDF: "CDF" and the version, 1, 2 or 5.
  return head.size() >= 4 && head.substr(0, 3) == "CDF" && (head[3] == 1 || head[3] == 2 || head[3] == 5);
}

std::string binaryFormatOfName(const std::string& path) {
  const TrajectoryFormat* format = binaryFormatOfExtension(path);
  return format ? std::string(format->name) : std::string();
}

std::unique_ptr<FrameSource> binaryFrames(std::unique_ptr<BinaryInput> input, std::string_view format) {
  if (const BinaryReader read = binaryReaderOf(format)) return read(std::move(input));
  throw std::runtime_error("No binary reader reads the format '" + std::string(format) + "'.");
}

}  // namespace tarvelo::core::detail
