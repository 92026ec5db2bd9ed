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

/// CHARMM, NAMD and LAMMPS DCD: either byte order, 32- or 64-bit record markers, with or without
/// the unit-cell block. The header is read here: a bad header throws std::runtime_error.
std::unique_ptr<FrameSource> dcdFrames(std::unique_ptr<BinaryInput> input);
/// GROMACS XTC, coordinates decompressed by xtcCoordinates; nm to Å.
std::unique_ptr<FrameSource> xtcFrames(std::unique_ptr<BinaryInput> input);
/// GROMACS TRR, single or double precision; nm to Å. Frames without positions are passed over.
std::unique_ptr<FrameSource> trrFrames(std::unique_ptr<BinaryInput> input);

/// AMBER-convention NetCDF through libnetcdf, which opens the file itself (a regular file);
/// any frame is read directly. A file that libnetcdf cannot open or that does not follow the
/// convention throws std::runtime_error.
std::unique_ptr<FrameSource> netcdfFrames(const std::string& path);
/// The same from bytes held in memory (for fuzzing); `name` stands for the path in messages.
std::unique_ptr<FrameSource> netcdfFramesOfBytes(std::string bytes, const std::string& name);

/// The box of a GROMACS frame (nine numbers in nm, the rows its vectors) in Å; no cell when all
/// are zero. A non-finite number fails at byte `at`.
Cell gromacsBox(const BinaryInput& input, std::uint64_t at, const double box[9]);

/// The reader of a binary format; throws std::runtime_error for another format.
std::unique_ptr<FrameSource> binaryFrames(std::unique_ptr<BinaryInput> input, std::string_view format);

}  // namespace tarvelo::core::detail
