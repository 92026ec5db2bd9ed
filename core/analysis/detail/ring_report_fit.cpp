/*
 * Scans the report's rings in order and throws at the first atom index that does not fit, so the
 * message names only that one.
 */
#include "tarvelo/analysis/detail/ring_report_fit.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <string>

namespace tarvelo::core {

void detail::failRingAtomOutsideFrame(std::int32_t atom, std::size_t atomCount) {
  detail::fail("The ring report names atom " + std::to_string(atom) + " but the frame has " +
               std::to_string(atomCount) + " atoms.");
}

void detail::checkRingAtomsFit(const RingPercolationReport& report, std::size_t atomCount) {
  // With atomCount 10, index 9 passes while 10 and -1 throw; a report without rings passes for any
  // frame.
  for (const RingEntry& ring : report.rings)
    for (std::int32_t a : ring.atoms)
      if (a < 0 || static_cast<std::size_t>(a) >= atomCount) failRingAtomOutsideFrame(a, atomCount);
}

}  // namespace tarvelo::core
