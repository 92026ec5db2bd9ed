#pragma once

#include <string>

namespace tarvelo::core {

struct Structure;

/// Hill formula of the atoms: C, then H, then the rest by symbol; without carbon all by symbol.
std::string chemicalFormula(const Structure& structure);

}  // namespace tarvelo::core
