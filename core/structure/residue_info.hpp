#pragma once

#include <cstdint>
#include <string>

namespace tarvelo::core {

/// Residue labelling of one atom, as PDBx/mmCIF files carry it.
struct ResidueInfo {
  std::string chainId;          ///< auth_asym_id, else label_asym_id ("" = not set)
  std::string residueName;      ///< auth_comp_id, else label_comp_id ("" = not set)
  std::int32_t residueSeq = 0;  ///< auth_seq_id, else label_seq_id (0 = not set)
  std::string atomName;         ///< auth_atom_id, else label_atom_id ("" = not set)

  friend bool operator==(const ResidueInfo&, const ResidueInfo&) = default;
};

}  // namespace tarvelo::core
