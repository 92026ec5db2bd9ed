#pragma once

#include "tarvelo/structure/structure.hpp"

#include <cstdint>

namespace tarvelo::bench {

/// A periodic graphene-oxide sheet of about atomCount atoms: rectangular graphene (periodic along
/// a and b) with epoxides and hydroxyls on a share of its carbons, on both faces, never on
/// neighbouring carbons. Carbons come first, in lattice order, then the groups' atoms.
/// Reproducible for a seed.
core::Structure oxideSheet(std::int64_t atomCount, double groupShare, std::uint64_t seed);

/// The atoms in a random order, as files written by many processes give them; reproducible for a seed.
void shuffleAtoms(core::Structure& structure, std::uint64_t seed);

/// The shape of an annealed graphene-oxide sheet of 15,012 atoms: a periodic sheet from the
/// graphene-oxide builder with epoxides, hydroxyls, carbonyls and carboxyls, holes cut through it,
/// every atom moved a little, atoms in a random order.
core::Structure annealedOxideSheet();

}  // namespace tarvelo::bench
