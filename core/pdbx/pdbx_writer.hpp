#pragma once

#include "tarvelo/structure/structure.hpp"

#include <string>

namespace tarvelo::core {

/// Writes the structure as a PDBx/mmCIF entry that readPdbxFile reads back: the cell when it
/// has a volume, and one `_atom_site` row per atom with missing labels filled in (chain "A",
/// the element symbol as residue and atom name, the serial number as sequence number).
/// Throws std::runtime_error when a label cannot be written as one token (it holds a line
/// feed, or white space and both quote characters), or when the file cannot be written.
void writePdbxFile(const Structure& structure, const std::string& path);

}  // namespace tarvelo::core
