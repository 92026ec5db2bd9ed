#pragma once

// The readers of binary trajectories (DCD, XTC, TRR, AMBER NetCDF): positions and cells, no
// elements; those come from a topology (see withTopologyElements).

#include "tarvelo/io/detail/binary_input.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tarvelo::core::detail {

/// True for "dcd", "xtc", "trr" and "netcdf".
bool isBinaryFormat(std::string_view format);
/// The binary format a file's first bytes show: "dcd" (an 84-byte first record, 32- or 64-bit
/// markers, either byte order, that starts with "CORD"), "xtc" (the magic number 1995), "trr"
/// (1993, then the GROMACS version string), "netcdf" (classic NetCDF: "CDF" and 1, 2 or 5);
/// empty otherwise.
std::string binaryFormatOfContent(std::string_view head);
/// "dcd", "xtc" or "trr" for a name that ends so (any case), "netcdf" for ".nc", ".ncdf" and
/// ".netcdf"; empty otherwise.
std::string binaryFormatOfName(const std::string& path);

/// The content tests of the binary formats on a file's first bytes, as the format table holds them.
bool isDcdStart(std::string_view head);     ///< an 84-byte first record that starts with "CORD"
bool isXtcStart(std::string_view head);     ///< the magic number 1995
bool isTrrStart(std::string_view head);     ///< 1993, then the GROMACS version string
bool isNetcdfStart(std::string_view head);  ///< classic NetCDF

/// The box of a GROMACS frame (nine numbers in the format's unit, `toAngstrom` Å, the rows its
/// vectors) in Å; no cell when all are zero. A non-finite number fails at byte `at`.
Cell gromacsBox(const BinaryPlace& place, std::uint64_t at, const double box[9], double toAngstrom);

/// A number as it is most briefly written in a message ("0", "-1e+30", "nan").
std::string shortNumber(double value);

/// The reader of a binary format; throws std::runtime_error for another format.
std::unique_ptr<FrameSource> binaryFrames(std::unique_ptr<BinaryInput> input, std::string_view format);

}  // namespace tarvelo::core::detail
