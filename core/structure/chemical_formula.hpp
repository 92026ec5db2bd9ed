#pragma once

#include "tarvelo/core_export.hpp"

#include <string>

namespace tarvelo::core {

struct Structure;

/// Hill formula of the atoms: C, then H, then the rest by symbol; without carbon all by symbol.
TARVELO_CORE_EXPORT std::string chemicalFormula(const Structure& structure);

}  // namespace tarvelo::core
