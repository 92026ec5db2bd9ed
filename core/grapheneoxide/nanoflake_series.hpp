#pragma once

#include <cstdint>
#include <string>

namespace tarvelo::core {

/// The flake index clamped to 1..12 (benzene to decacircumcoronene).
std::int32_t clampFlakeIndex(std::int32_t m);

/// 6·m² after clamping.
std::int32_t flakeCarbonCount(std::int32_t m);
/// 6·m after clamping.
std::int32_t flakeEdgeCarbonCount(std::int32_t m);
/// "benzene", "coronene", ... "decacircumcoronene".
const char* flakeName(std::int32_t m);
/// Formula of the hydrogen-capped flake: "C6H6", "C24H12", ...
std::string flakeFormula(std::int32_t m);

}  // namespace tarvelo::core
