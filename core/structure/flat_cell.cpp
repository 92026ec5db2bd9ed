/*
 * Gives a periodic frame with a volumeless cell a usable one by replacing its zero axes with long
 * vectors perpendicular to the axes it has. Checks run before the cell is changed, and a copy is
 * put back if the result still has no volume, so the frame is altered only when Completed is
 * returned. The periodicity flags are never touched. A second function turns the outcome into
 * warning text.
 */
#include "tarvelo/structure/flat_cell.hpp"

#include "tarvelo/structure/detail/bond_factor.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarvelo::core {
namespace {

// Exact on purpose: a short but nonzero axis counts as present.
bool isZero(const Vec3& v) { return norm2(v) == 0.0; }

// Does not guard against a zero vector, which would give NaN; callers must rule that out first.
Vec3 unit(const Vec3& v) { return v / norm(v); }

/// The longest bond the bonding rule allows between any two elements, Å.
double longestBond() {
  // The largest radius in the table is 2.60 Å, so the result is about 2 · 1.15 · 2.60 = 5.98 Å.
  double radius = 0.0;
  for (int z = 0; z < elementCount; ++z) radius = std::max(radius, double(elementOf(z).covalentRadius));
  return 2.0 * detail::bondRadiusFactor * radius;
}

/// A unit vector normal to `a`, from the coordinate axis least aligned with it.
Vec3 normalTo(const Vec3& a) {
  const std::array<Vec3, 3> axes{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  const Vec3 u = unit(a);
  const Vec3* best = &axes[0];
  for (const Vec3& axis : axes)
    if (std::abs(dot(axis, u)) < std::abs(dot(*best, u))) best = &axis;
  // Removes the part of the axis along u. For a = (2, 0, 0) the y axis wins over x and is returned
  // unchanged. The least aligned axis is never parallel to u, so the remainder has a length to
  // divide by.
  return unit(*best - u * dot(*best, u));
}

/// The vector along unit direction `n` that no bond of the frame can reach across.
Vec3 spanningVector(const Structure& frame, const Vec3& n) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const Atom& atom : frame.atoms) {
    const double p = dot(atom.position, n);
    low = std::min(low, p);
    high = std::max(high, p);
  }
  // Without atoms, low and high keep their infinite start values, so the extent must be set to 0.
  // A flat sheet also has extent 0 and gets a vector of about 11.96 Å.
  const double extent = frame.atoms.empty() || !(high >= low) ? 0.0 : high - low;
  return n * (extent + 2.0 * longestBond());
}

}  // namespace

FlatCellCompletion completeFlatCell(Structure& frame) {
  Cell& cell = frame.cell;
  const bool periodic = cell.pbc[0] || cell.pbc[1] || cell.pbc[2];
  if (!periodic || cell.hasVolume()) return FlatCellCompletion::None;
  const std::array<Vec3*, 3> axes{&cell.a, &cell.b, &cell.c};
  // A zero axis may be invented only where the frame is not periodic, since a periodic one carries
  // a real repeat length.
  for (int k = 0; k < 3; ++k) {
    const Vec3& axis = *axes[static_cast<std::size_t>(k)];
    const double length2 = norm2(axis);
    if (!std::isfinite(length2) || (cell.pbc[static_cast<std::size_t>(k)] && length2 == 0.0))
      return FlatCellCompletion::PeriodicityIgnored;
  }
  // Sorts axis indices by whether they are zero: with only c zero, present starts 0, 1 and missing
  // starts 2.
  std::array<int, 3> present{};
  std::array<int, 3> missing{};
  int presentCount = 0;
  int missingCount = 0;
  for (int k = 0; k < 3; ++k)
    (isZero(*axes[static_cast<std::size_t>(k)]) ? missing[static_cast<std::size_t>(missingCount++)]
                                                : present[static_cast<std::size_t>(presentCount++)]) = k;
  if (missingCount == 0 || presentCount == 0) return FlatCellCompletion::PeriodicityIgnored;

  // `axes` points into the frame's own cell, so the writes below change it directly.
  const Cell original = cell;
  if (presentCount == 2) {
    const Vec3 normal = cross(*axes[std::size_t(present[0])], *axes[std::size_t(present[1])]);
    // Relative to both lengths, this tests the sine of the angle, so parallel axes are caught
    // whatever their size.
    if (norm(normal) <= 1e-9 * norm(*axes[std::size_t(present[0])]) * norm(*axes[std::size_t(present[1])]))
      return FlatCellCompletion::PeriodicityIgnored;
    *axes[std::size_t(missing[0])] = spanningVector(frame, unit(normal));
  } else {
    const Vec3& a = *axes[std::size_t(present[0])];
    const Vec3 first = normalTo(a);
    const Vec3 second = unit(cross(a, first));
    *axes[std::size_t(missing[0])] = spanningVector(frame, first);
    *axes[std::size_t(missing[1])] = spanningVector(frame, second);
  }
  // A right-handed cell, as ASE builds one, whichever axes were missing.
  if (cell.determinant() < 0.0) *axes[std::size_t(missing[0])] = -*axes[std::size_t(missing[0])];
  // Very short present axes can still leave the determinant under the volume threshold.
  if (!cell.hasVolume()) {
    cell = original;
    return FlatCellCompletion::PeriodicityIgnored;
  }
  return FlatCellCompletion::Completed;
}

std::string flatCellWarning(FlatCellCompletion completion, const std::string& name) {
  switch (completion) {
    case FlatCellCompletion::Completed:
      return "the cell of " + name +
             " spans no volume: its non-periodic axes are zero; they are completed with vectors normal to the "
             "periodic axes, too long for any bond to cross, so that rings across the periodic boundaries are found";
    case FlatCellCompletion::PeriodicityIgnored:
      return "the cell of " + name + " is periodic but spans no volume and cannot be completed; its periodicity is ignored";
    case FlatCellCompletion::None: break;
  }
  // None ends here with an empty string.
  return {};
}

}  // namespace tarvelo::core
