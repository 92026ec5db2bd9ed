#pragma once

#include <string_view>

namespace tarvelo::core::detail {

/// How the note of a LAMMPS data file whose elements were taken from its masses begins, in the
/// native reader and in the ASE read script alike: the session tells it from the reader's other
/// notes by it, so that each front end can add how to give other elements.
inline constexpr std::string_view elementsFromMassesNote = "the elements of the LAMMPS atom types of '";

}  // namespace tarvelo::core::detail
