/*
 * Reports non-finite input as an AnalysisError; the atom's coordinates are tested by the caller,
 * the cell's vectors here.
 */
#include "tarvelo/analysis/detail/frame_checks.hpp"

#include "tarvelo/analysis/detail/numbers.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <string>

namespace tarvelo::core::detail {

void failNotFinitePosition(std::size_t atom) {
  detail::failAs<AnalysisError>("Atom " + std::to_string(atom) + " has a coordinate that is not a finite number.");
}

void checkCellFinite(const Cell& cell) {
  // Stops at the first bad vector, so the message cannot say whether others are bad too.
  for (const Vec3* v : {&cell.a, &cell.b, &cell.c})
    if (!isFinite(*v))
      detail::failAs<AnalysisError>("The periodic cell has a lattice vector component that is not a finite number.");
}

}  // namespace tarvelo::core::detail
