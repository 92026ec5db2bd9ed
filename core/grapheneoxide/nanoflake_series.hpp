#pragma once

#include "tarvelo/core_export.hpp"

#include <cstdint>
#include <string>

namespace tarvelo::core {

/// The flake index clamped to 1..12 (benzene to decacircumcoronene).
TARVELO_CORE_EXPORT std::int32_t clampFlakeIndex(std::int32_t m);

/// 6·m² after clamping.
TARVELO_CORE_EXPORT std::int32_t flakeCarbonCount(std::int32_t m);
/// 6·m after clamping.
TARVELO_CORE_EXPORT std::int32_t flakeEdgeCarbonCount(std::int32_t m);
/// "benzene", "coronene", ... "decacircumcoronene".
TARVELO_CORE_EXPORT const char* flakeName(std::int32_t m);
/// Formula of the hydrogen-capped flake: "C6H6", "C24H12", ...
TARVELO_CORE_EXPORT std::string flakeFormula(std::int32_t m);

}  // namespace tarvelo::core
