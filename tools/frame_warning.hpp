#pragma once

#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <string>

namespace tarvelo::tools {

/// The one warning line (with its newline) for a frame whose all-zero report is no result: a
/// frame with no atoms, a frame whose elements look like LAMMPS type numbers (a LAMMPS file read
/// without an element map, all elements among the first few), or a frame without carbon.
/// Empty when the frame needs no warning.
std::string frameWarning(const core::Structure& frame, std::size_t frameIndex, bool lammpsWithoutElementMap);

}  // namespace tarvelo::tools
