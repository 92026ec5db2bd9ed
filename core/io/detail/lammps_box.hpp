#pragma once

#include "tarvelo/structure/cell.hpp"

namespace tarvelo::core::detail {

/// A LAMMPS box: bounds and tilt factors as LAMMPS writes them.
struct LammpsBox {
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0, zlo = 0, zhi = 0;
  double xy = 0, xz = 0, yz = 0;
};

/// The cell rows of a LAMMPS box as ASE builds them. In a dump, the bounds are those of the
/// box that encloses the tilted cell, so the tilts are taken off the edge lengths; a data file
/// gives the cell's own bounds.
Cell cellOfDumpBox(const LammpsBox& box);
Cell cellOfDataBox(const LammpsBox& box);

}  // namespace tarvelo::core::detail
