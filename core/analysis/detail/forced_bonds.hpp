#pragma once

#include "tarvelo/analysis/lattice_shift.hpp"
#include "tarvelo/structure/atom_pair.hpp"
#include "tarvelo/structure/structure.hpp"
#include "tarvelo/structure/vec3.hpp"

#include <cstddef>
#include <cstdint>

namespace tarvelo::core::detail {

/// The translation of a forced bond: the image of b nearest to a in fractional coordinates.
Vec3 forcedTranslation(const Structure& structure, bool periodic, std::int32_t a, std::int32_t b,
                       LatticeShift& shift);

/// Whether a stored forced bond joins two different atoms of a frame of n atoms.
bool validForcedBond(const AtomPair& bond, std::size_t n);

}  // namespace tarvelo::core::detail
