#pragma once

#include <cstdint>

namespace tarvelo::core {

/// Oxygen functional groups on a carbon sheet; the codes are stored in the per-atom array "go_group".
enum class FunctionalGroupKind : std::uint8_t { Epoxide = 0, Hydroxyl = 1, Carboxyl = 2, Carbonyl = 3 };

}  // namespace tarvelo::core
