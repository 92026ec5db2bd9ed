#pragma once

// Structures made by the builders of ase.build. The geometry is ase's; these calls fix the
// arguments passed and the context named when ase fails.

#include "tarvelo/python_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace tarvelo::core {

/// Rows of an integer transformation: new lattice vector i = Σj matrix[i][j] · old vector j.
using SupercellMatrix = std::array<std::array<std::int32_t, 3>, 3>;

/// ase.build.graphene with size (nx, ny, 1); a is the lattice constant and vacuum ase's vacuum (Å).
/// Throws std::runtime_error "Failed to build graphene sheet:\n" + Python error.
TARVELO_PYTHON_EXPORT Structure buildGrapheneSheet(std::int32_t nx, std::int32_t ny, double a, double vacuum);

/// ase.build.graphene_nanoribbon n × m, zigzag or armchair edges, optionally hydrogen-saturated;
/// vacuum in Å. Throws std::runtime_error "Failed to build graphene nanoribbon:\n" + Python error.
TARVELO_PYTHON_EXPORT Structure buildGrapheneNanoribbon(std::int32_t n, std::int32_t m, bool zigzag,
                                                        bool saturated, double vacuum);

/// ase.build.nanotube of chirality (n, m), length in unit cells, C–C bond length and vacuum (Å).
/// Throws std::runtime_error "Failed to build nanotube (n, m must not both be zero):\n" + Python
/// error.
TARVELO_PYTHON_EXPORT Structure buildNanotube(std::int32_t n, std::int32_t m, std::int32_t length,
                                              double bond, double vacuum);

/// ase.build.mx2 layer such as MoS2 of kind "2H" or "1T", repeated (nx, ny, 1); a, thickness
/// and vacuum in Å. Throws std::runtime_error "Failed to build FORMULA (KIND):\n" + Python error.
TARVELO_PYTHON_EXPORT Structure buildMX2Layer(const std::string& formula, const std::string& kind,
                                              std::int32_t nx, std::int32_t ny, double a, double thickness,
                                              double vacuum);

/// ase.build.surface (h k l) with the given layers; vacuum (Å) ≤ 0 leaves ase's default. Throws
/// std::runtime_error "Failed to cleave surface (is a bulk unit cell defined?):\n" + Python error.
TARVELO_PYTHON_EXPORT Structure buildSurfaceSlab(const Structure& bulk, std::int32_t h, std::int32_t k,
                                                 std::int32_t l, std::int32_t layers, double vacuum);

/// ase.build.make_supercell. A singular matrix, or one that repeats the structure along a
/// lattice vector it does not have (a structure without a cell), is rejected before Python is
/// touched. Throws std::runtime_error for those, and "Failed to build non-diagonal supercell (is a
/// unit cell defined?):\n" + Python error when ase fails.
TARVELO_PYTHON_EXPORT Structure buildSupercell(const Structure& input, const SupercellMatrix& matrix);

}  // namespace tarvelo::core
