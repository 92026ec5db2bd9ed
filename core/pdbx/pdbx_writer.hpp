#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <string>

namespace tarvelo::core {

/// Writes the structure as a PDBx/mmCIF entry that readPdbxFile reads back: the cell when it
/// has a volume, and one `_atom_site` row per atom with missing labels filled in (chain "A",
/// the element symbol as residue and atom name, the serial number as sequence number).
/// Labels are quoted where CIF needs it. Throws std::runtime_error, before the file is touched,
/// for a label that no CIF reader would read back whole (see cifQuotingFor: a null mark, a
/// control character, bytes that are not UTF-8, or quotes needed with both quote characters
/// inside), and when the file cannot be written.
TARVELO_CORE_EXPORT void writePdbxFile(const Structure& structure, const std::string& path);

}  // namespace tarvelo::core
