#pragma once

#include "tarvelo/structure/structure.hpp"

#include <cstdint>

namespace tarvelo::bench {

/// A periodic graphene-oxide sheet of about atomCount atoms: rectangular graphene (periodic along
/// a and b) with epoxides and hydroxyls on a share of its carbons, on both faces, never on
/// neighbouring carbons. Carbons come first, then the groups' atoms. Reproducible for a seed.
core::Structure oxideSheet(std::int64_t atomCount, double groupShare, std::uint64_t seed);

}  // namespace tarvelo::bench
