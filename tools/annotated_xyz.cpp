/*
 * Builds the text of one frame in the order extended XYZ needs: the atom count, one comment line
 * describing the cell and the columns, then one row per atom. Optional columns are switched on by
 * whether their input list is filled, and the same tests steer both the column declaration and the
 * rows. Per-atom lists are read by the atom's index in the frame, so they must follow the frame's
 * order.
 */
#include "annotated_xyz.hpp"

#include "tarvelo/structure/element_table.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarvelo::tools {
namespace {

// One call must format to fewer than 128 characters, so a further column belongs in a call of its
// own.
void append(std::string& text, const char* format, auto... values) {
  char buffer[128];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  text.append(buffer, static_cast<std::size_t>(length));
}

char flag(bool value) { return value ? 'T' : 'F'; }

}  // namespace

std::string annotatedXyzFrame(const core::Structure& frame, const core::RingPercolationReport& report,
                              const core::RingPercolationAtoms& atoms, std::size_t frameIndex,
                              const std::vector<std::int32_t>& smallestRing, const FrameInFile& inFile,
                              const std::vector<std::uint8_t>& defects) {
  const core::FrameTime& time = inFile.time;
  // Positions in the file's own coordinates: a LAMMPS dump's scaled ones from the box's corner.
  const core::Vec3 shift =
      inFile.cellOrigin && inFile.cellOrigin->positionsFromZero ? inFile.cellOrigin->corner : core::Vec3{};
  // Ids are written only with exactly one per atom; a list of another length drops the column. The
  // second test keeps an empty frame, where 0 equals 0, from declaring it.
  const bool ids = inFile.atomIds.size() == frame.atoms.size() && !frame.atoms.empty();
  std::string text;
  text.reserve(80 * (frame.atoms.size() + 2));
  append(text, "%zu\n", frame.atoms.size());
  const core::Cell& cell = frame.cell;
  if (cell.hasVolume()) {
    text += "Lattice=\"";
    for (const core::Vec3* v : {&cell.a, &cell.b, &cell.c})
      append(text, v == &cell.a ? "%.10f %.10f %.10f" : " %.10f %.10f %.10f", v->x, v->y, v->z);
    text += "\" ";
    // OVITO draws the cell from here, where the input's cell stands.
    if (inFile.cellOrigin) {
      const core::Vec3& o = inFile.cellOrigin->corner;
      append(text, "Origin=\"%.10f %.10f %.10f\" ", o.x, o.y, o.z);
    }
  }
  // The names here must stand in the order in which the loop below prints the values. With ids and
  // chemistry but no ring statistics or defects, a row ends in id, coordination, fragment.
  text +=
      "Properties=species:S:1:pos:R:3:functional_group:I:1:sp2_carbon:L:1:intact_rings:I:1:ring_domain:I:1:"
      "in_percolating_domain:L:1";
  if (!smallestRing.empty()) text += ":smallest_ring:I:1";
  if (!defects.empty()) text += ":defect:I:1";
  if (ids) text += ":id:I:1";
  // The coordination list decides for both columns, so the fragment list must be filled whenever
  // it is.
  const bool chemistry = !atoms.coordination.empty();
  if (chemistry) text += ":coordination:I:1:fragment:I:1";
  append(text, " frame=%zu domains=%zu largest_domain=%d", frameIndex, report.domains.size(),
         static_cast<int>(report.largestDomain));
  append(text, " percolates=\"%c %c %c\"", flag(report.percolates[0]), flag(report.percolates[1]),
         flag(report.percolates[2]));
  if (time.timestep) append(text, " timestep=%lld", static_cast<long long>(*time.timestep));
  if (time.time && std::isfinite(*time.time)) {
    // The shortest text that reads back as the same number, whatever the locale.
    char number[32];
    text += " time=";
    // to_chars writes no terminating zero, so the text is taken up to the end pointer it returns.
    text.append(number, std::to_chars(number, number + sizeof number, *time.time).ptr);
  }
  const bool periodic = cell.hasVolume();
  append(text, " pbc=\"%c %c %c\"\n", flag(periodic && cell.pbc[0]), flag(periodic && cell.pbc[1]),
         flag(periodic && cell.pbc[2]));

  for (std::size_t i = 0; i < frame.atoms.size(); ++i) {
    const core::Atom& atom = frame.atoms[i];
    const std::int32_t domain = atoms.domain[i];
    bool percolating = false;
    // A domain of -1 means none and leaves the flag at F. Other values index the report's domains,
    // and at() throws if atoms and report do not belong together.
    if (domain >= 0) {
      const auto& through = report.domains.at(static_cast<std::size_t>(domain)).percolates;
      percolating = through[0] || through[1] || through[2];
    }
    // The shift moves positions only; the lattice vectors are differences and stay as they are.
    append(text, "%-2s %16.10f %16.10f %16.10f", core::elementOf(atom.atomicNumber).symbol,
           atom.position.x + shift.x, atom.position.y + shift.y, atom.position.z + shift.z);
    append(text, " %2d %c %d %d %c", static_cast<int>(atoms.groupKind[i]), flag(atoms.sp2[i] != 0),
           static_cast<int>(atoms.intactRings[i]), static_cast<int>(domain), flag(percolating));
    if (!smallestRing.empty()) append(text, " %d", static_cast<int>(smallestRing[i]));
    if (!defects.empty()) append(text, " %d", static_cast<int>(defects[i]));
    if (ids) append(text, " %lld", static_cast<long long>(inFile.atomIds[i]));
    if (chemistry) append(text, " %d %d", static_cast<int>(atoms.coordination[i]), static_cast<int>(atoms.fragment[i]));
    text += '\n';
  }
  return text;
}

}  // namespace tarvelo::tools
