#pragma once

// Warnings about frames whose report would be all zeros for a reason the user can mend; the
// analyzer prints them and the Python package raises them as UserWarning.

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <string>

namespace tarvelo::core::detail {

/// The one warning line (with its newline) for a frame whose all-zero report is no result: a
/// frame with no atoms or a frame without carbon. Empty when the frame needs no warning.
TARVELO_CORE_EXPORT std::string frameWarning(const Structure& frame, std::size_t frameIndex);

/// True when the elements look like LAMMPS type numbers read as atomic numbers: all of them
/// below carbon, or, when carbon is among them, types 1..k each present and nothing else
/// (where real elements such as H, C, O leave gaps). Said of a LAMMPS file read without an
/// element map, once per file.
TARVELO_CORE_EXPORT bool holdsOnlyTypeNumbers(const Structure& frame);

/// The rest of the warning line for one such frame, after "warning: frame N ".
inline constexpr const char* lammpsTypeWarning =
    "of a LAMMPS file holds only the first elements, as LAMMPS atom types read as atomic numbers do; give the "
    "elements with --elements or --types";
/// The same for several frames, after "warning: N frames, from frame F on, ".
inline constexpr const char* lammpsTypesWarning =
    "of a LAMMPS file hold only the first elements, as LAMMPS atom types read as atomic numbers do; give the "
    "elements with --elements or --types";

}  // namespace tarvelo::core::detail
