/*
 * Turns box bounds and tilts into cell rows, with the tilts below the diagonal, and leaves pbc to
 * the caller.
 */
#include "tarvelo/io/detail/lammps_box.hpp"

#include <algorithm>
#include <cmath>

namespace tarvelo::core::detail {

Cell cellOfDumpBox(const LammpsBox& box) {
  Cell cell;
  // Bounds 13 apart with xy 2 and xz -1 give an edge of 10.
  cell.a = {(box.xhi - box.xlo) - std::abs(box.xy) - std::abs(box.xz), 0.0, 0.0};
  cell.b = {box.xy, (box.yhi - box.ylo) - std::abs(box.yz), 0.0};
  cell.c = {box.xz, box.yz, box.zhi - box.zlo};
  return cell;
}

Cell cellOfDataBox(const LammpsBox& box) {
  Cell cell;
  cell.a = {box.xhi - box.xlo, 0.0, 0.0};
  cell.b = {box.xy, box.yhi - box.ylo, 0.0};
  cell.c = {box.xz, box.yz, box.zhi - box.zlo};
  return cell;
}

}  // namespace tarvelo::core::detail
