#pragma once

// Frames whose report would be all zeros for a reason the user can mend.

#include "tarvelo/session/session_warning.hpp"
#include "tarvelo/structure/structure.hpp"

#include <optional>

namespace tarvelo::core::detail {

/// NoAtoms or NoCarbon for a frame whose all-zero report is no result; empty otherwise.
std::optional<SessionWarningKind> emptyFrameWarning(const Structure& frame);

/// True when the elements look like LAMMPS type numbers read as atomic numbers: all of them
/// below carbon, or, when carbon is among them, types 1..k each present and nothing else
/// (where real elements such as H, C, O leave gaps). Said of a LAMMPS file read without an
/// element map, once per file.
bool holdsOnlyTypeNumbers(const Structure& frame);

}  // namespace tarvelo::core::detail
