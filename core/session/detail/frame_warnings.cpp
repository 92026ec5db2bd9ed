/*
 * Judges a frame by its atomic numbers alone, to tell whether it is empty, lacks carbon or seems
 * to hold type numbers.
 */
#include "tarvelo/session/detail/frame_warnings.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

namespace tarvelo::core::detail {
namespace {

constexpr std::int32_t carbon = 6;

}  // namespace

bool holdsOnlyTypeNumbers(const Structure& frame) {
  std::set<std::int32_t> numbers;
  for (const Atom& atom : frame.atoms) {
    if (atom.atomicNumber < 1 || atom.atomicNumber > 10) return false;
    numbers.insert(atom.atomicNumber);
  }
  if (numbers.empty()) return false;
  // The set is sorted and its numbers are distinct and at least 1, so a largest equal to the count
  // means no gaps: 1..6 passes (6 = 6), 1, 6, 8 does not (8 against 3).
  return *numbers.rbegin() < carbon || *numbers.rbegin() == static_cast<std::int32_t>(numbers.size());
}

std::optional<SessionWarningKind> emptyFrameWarning(const Structure& frame) {
  if (frame.atoms.empty()) return SessionWarningKind::NoAtoms;
  const bool hasCarbon = std::any_of(frame.atoms.begin(), frame.atoms.end(),
                                     [](const Atom& atom) { return atom.atomicNumber == carbon; });
  if (!hasCarbon) return SessionWarningKind::NoCarbon;
  return std::nullopt;
}

}  // namespace tarvelo::core::detail
