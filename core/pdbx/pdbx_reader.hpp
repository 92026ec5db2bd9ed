#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <iosfwd>
#include <string>

namespace tarvelo::core {

/// A PDBx/mmCIF file as read, with what the reader had to assume.
struct PdbxFile {
  Structure structure;  ///< model 1, as readPdbxFile returns it
  /// Atom rows whose type_symbol names no element ("?", ".", "X", ...), kept as element 0.
  std::size_t unknownElementRows = 0;
  /// Models after the first (of an NMR ensemble), left out.
  std::size_t modelsLeftOut = 0;
};

/// Reads model 1 of a PDBx/mmCIF coordinate file (the others are counted): the atoms of the `_atom_site` loop whose
/// alternate location is null or "A", with their residue labels, and the unit cell when all
/// three `_cell.length_*` exceed 1.5 Å. Text fields (from a line beginning with ";" to the next
/// such line) are skipped wherever they stand. A type_symbol that names no element gives element
/// 0, "D" (deuterium) hydrogen. Throws std::runtime_error when the file cannot be
/// opened or read, ends in the middle of an atom row, has a coordinate that is not a number, or
/// holds no usable atom.
TARVELO_CORE_EXPORT Structure readPdbxFile(const std::string& path);

/// The same from an open stream, read to its end; `path` names the source in messages. Throws as
/// readPdbxFile does.
TARVELO_CORE_EXPORT Structure readPdbxStream(std::istream& input, const std::string& path);

/// readPdbxStream, with the counts of rows read as unknown elements and of models left out. Throws
/// as readPdbxFile does.
TARVELO_CORE_EXPORT PdbxFile readPdbxStreamCounting(std::istream& input, const std::string& path);

/// The sentence, without an end, that says `unknownRows` rows of `path` were read as element 0;
/// empty for none.
TARVELO_CORE_EXPORT std::string unknownElementNote(std::size_t unknownRows, const std::string& path);

/// What the reader assumed of `path` that the user should hear (rows of unknown elements, models
/// left out), as one sentence without an end; empty for nothing.
TARVELO_CORE_EXPORT std::string pdbxReadNote(const PdbxFile& file, const std::string& path);

}  // namespace tarvelo::core
