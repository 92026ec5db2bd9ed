#pragma once

// LAMMPS file names that ASE does not recognise; the native readers and the Python-backed
// reader both go by them.

#include "tarvelo/core_export.hpp"

#include <string>

namespace tarvelo::core {

/// "lammps-data" for "*.data", "*.lmp" and "data.*"; "lammps-dump-text" for "*.lammpstrj" and
/// "*.dump"; empty otherwise. ASE recognises none of them.
TARVELO_CORE_EXPORT std::string lammpsFormatByName(const std::string& path);

}  // namespace tarvelo::core
