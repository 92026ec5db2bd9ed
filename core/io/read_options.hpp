#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvelo::core {

/// What a file does not say and the caller may: the element of each LAMMPS atom type and the
/// atom style of a LAMMPS data file.
struct ReadOptions {
  std::vector<std::int32_t>
      typeElements;  ///< atomic number of LAMMPS atom type t at index t-1; empty = ASE's default mapping
  std::string
      atomStyle;  ///< LAMMPS data atom style ("atomic", "charge", "molecular", "full"); empty = from the file
};

}  // namespace tarvelo::core
