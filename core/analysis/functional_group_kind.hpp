#pragma once

#include <cstdint>

namespace tarvelo::core {

/// Oxygen functional groups on a carbon sheet; the codes are stored in the per-atom array "go_group".
enum class FunctionalGroupKind : std::uint8_t {
  Epoxide = 0,   ///< an oxygen bonded to two carbons and no hydrogen, with those carbons
  Hydroxyl = 1,  ///< an oxygen bonded to one carbon and one hydrogen, with both
  Carboxyl = 2,  ///< a carbon bonded to one carbon and two oxygens, with its neighbours and their hydrogens
  Carbonyl = 3,  ///< an oxygen whose one bond is to a carbon, with that carbon
};

}  // namespace tarvelo::core
