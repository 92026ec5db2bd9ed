#pragma once

#include <cstdint>
#include <string>

namespace tarvelo::core {

/// Residue labelling of one atom, as PDBx/mmCIF files carry it.
struct ResidueInfo {
  std::string chainId;
  std::string residueName;
  std::int32_t residueSeq = 0;  ///< 0 = not set
  std::string atomName;

  friend bool operator==(const ResidueInfo&, const ResidueInfo&) = default;
};

}  // namespace tarvelo::core
