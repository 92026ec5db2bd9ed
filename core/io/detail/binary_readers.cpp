#include "tarvelo/io/detail/binary_readers.hpp"

#include "tarvelo/io/detail/dcd_reader.hpp"
#include "tarvelo/io/detail/trr_reader.hpp"
#include "tarvelo/io/detail/xtc_reader.hpp"

#include <cstdio>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tarvelo::core::detail {

namespace {

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool dcdStart(std::string_view head) {
  for (bool big : {false, true}) {
    if (head.size() >= 8 && loadU32(head.data(), big) == 84 && head.substr(4, 4) == "CORD") return true;
    if (head.size() >= 12 && loadU64(head.data(), big) == 84 && head.substr(8, 4) == "CORD") return true;
  }
  return false;
}

}  // namespace

std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

Cell gromacsBox(const BinaryInput& input, std::uint64_t at, const double box[9]) {
  bool zero = true;
  for (int k = 0; k < 9; ++k) {
    // Checked in Å: a double in nm near the largest finite one overflows on conversion.
    if (!std::isfinite(10.0 * box[k])) input.fail(at, "the box holds a non-finite number");
    zero = zero && box[k] == 0.0;
  }
  if (zero) return Cell{};
  Cell cell;
  cell.a = Vec3{box[0], box[1], box[2]} * 10.0;
  cell.b = Vec3{box[3], box[4], box[5]} * 10.0;
  cell.c = Vec3{box[6], box[7], box[8]} * 10.0;
  cell.pbc = {true, true, true};
  return cell;
}


bool isBinaryFormat(std::string_view format) {
  return format == "dcd" || format == "xtc" || format == "trr" || format == "netcdf";
}

std::string binaryFormatOfContent(std::string_view head) {
  if (dcdStart(head)) return "dcd";
  if (head.size() >= 4 && head.substr(0, 3) == "CDF" && (head[3] == 1 || head[3] == 2 || head[3] == 5)) return "netcdf";
  if (head.size() < 8) return {};
  const std::uint32_t magic = loadU32(head.data(), true);
  if (magic == 1995 && loadU32(head.data() + 4, true) < (std::uint32_t{1} << 31)) return "xtc";
  // TRR: the magic, the length of "GMX_trn_file" with its terminator, then the string itself.
  if (magic == 1993 && head.size() >= 24 && loadU32(head.data() + 4, true) == 13 &&
      loadU32(head.data() + 8, true) == 12 && head.substr(12, 12) == "GMX_trn_file")
    return "trr";
  return {};
}

std::string binaryFormatOfName(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const std::string extension = lowercase(std::string_view(path).substr(dot + 1));
  if (extension == "nc" || extension == "ncdf" || extension == "netcdf") return "netcdf";
  return extension == "dcd" || extension == "xtc" || extension == "trr" ? extension : std::string();
}

std::unique_ptr<FrameSource> binaryFrames(std::unique_ptr<BinaryInput> input, std::string_view format) {
  if (format == "dcd") return dcdFrames(std::move(input));
  if (format == "xtc") return xtcFrames(std::move(input));
  if (format == "trr") return trrFrames(std::move(input));
  throw std::runtime_error("No binary reader reads the format '" + std::string(format) + "'.");
}

}  // namespace tarvelo::core::detail
