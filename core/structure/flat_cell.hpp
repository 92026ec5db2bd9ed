#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <string>

namespace tarvelo::core {

/// What completeFlatCell did to a frame.
enum class FlatCellCompletion {
  None,                ///< the cell has a volume, or the frame is not periodic: nothing to do
  Completed,           ///< zero non-periodic axes were filled in
  PeriodicityIgnored,  ///< periodic, without volume, and not completable: analysed as without a cell
};

/// A periodic frame whose cell spans no volume only because non-periodic axes are zero (as
/// ase.build.graphene makes a sheet: c = 0, pbc T T F) gets each zero axis as a vector normal to
/// the others, longer than the atoms' extent along it plus the longest possible bond, so that no
/// bond reaches across it; pbc stays false there. A cell without volume counts as no cell in the
/// analysis, which would lose the periodic axes. Any other periodic cell without volume (all zero,
/// a zero periodic axis, parallel axes) is left as it is: PeriodicityIgnored.
TARVELO_CORE_EXPORT FlatCellCompletion completeFlatCell(Structure& frame);

/// The warning for what completeFlatCell did, without a prefix or an end: "the cell of NAME
/// spans no volume: ..."; empty for None. NAME is the file as the user wrote it.
TARVELO_CORE_EXPORT std::string flatCellWarning(FlatCellCompletion completion, const std::string& name);

}  // namespace tarvelo::core
