#pragma once

// Space-group analysis and cell standardisation of periodic structures through spglib.

#include "tarvelo/python_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <string>
#include <vector>

namespace tarvelo::core {

/// The symmetry spglib finds in a structure.
struct SymmetryInfo {
  std::string symbol;                 ///< Hermann–Mauguin space-group symbol; empty = not found
  int number = 0;                     ///< space group 1..230; 0 = not found
  std::string pointGroup;             ///< empty = not found
  std::string crystalSystem;          ///< "triclinic" … "cubic"; empty = not found
  int hallNumber = 0;                 ///< spglib's Hall number; 0 = not given
  std::vector<std::string> wyckoffs;  ///< Wyckoff letter per atom; empty = not given
  std::vector<int> equivalentAtoms;   ///< per atom, the representative of its orbit; empty = not given
  int distinctSiteCount = 0;          ///< distinct values in equivalentAtoms
  std::string error;                  ///< empty on success, else why nothing was found
};

/// The space group of the structure at tolerance symprec (Å). Never throws for a missing cell,
/// a missing spglib or a failed detection: the reason comes back in `error`.
TARVELO_PYTHON_EXPORT SymmetryInfo analyzeSymmetry(const Structure& structure, double symprec);

/// spglib's standardised conventional cell, or its primitive cell, as a new structure periodic
/// along all three axes; idealize lets spglib symmetrise the lattice and positions.
/// Throws std::runtime_error without a cell or when spglib fails.
TARVELO_PYTHON_EXPORT Structure standardizeCell(const Structure& structure, bool toPrimitive, bool idealize,
                                                double symprec);

}  // namespace tarvelo::core
