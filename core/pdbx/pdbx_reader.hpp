#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <iosfwd>
#include <string>

namespace tarvelo::core {

/// Reads model 1 of a PDBx/mmCIF coordinate file: the atoms of the `_atom_site` loop whose
/// alternate location is null or "A", with their residue labels, and the unit cell when all
/// three `_cell.length_*` exceed 1.5 Å. Text fields (from a line beginning with ";" to the next
/// such line) are skipped wherever they stand. Throws std::runtime_error when the file cannot be
/// opened or read, ends in the middle of an atom row, or holds no usable atom.
TARVELO_CORE_EXPORT Structure readPdbxFile(const std::string& path);

/// The same from an open stream; `path` names the source in messages.
TARVELO_CORE_EXPORT Structure readPdbxStream(std::istream& input, const std::string& path);

}  // namespace tarvelo::core
