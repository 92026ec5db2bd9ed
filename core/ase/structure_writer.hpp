#pragma once

// Structures leave through ase.io.write, in every format ase writes.

#include "tarvelo/python_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvelo::core {

/// Writes one structure; an empty format lets ase decide from the file name. "espresso-in"
/// also names a pseudopotential "<symbol>.upf" per element. Throws std::runtime_error on failure.
TARVELO_PYTHON_EXPORT void writeStructure(const Structure& structure, const std::string& path,
                                          const std::string& format);

/// Writes the frames in order, skipping null entries. Throws std::runtime_error on failure.
TARVELO_PYTHON_EXPORT void writeTrajectory(const std::vector<std::shared_ptr<const Structure>>& frames,
                                           const std::string& path, const std::string& format);

/// The structure repeated na × nb × nc times along its lattice vectors (through ase).
/// Residue labels and bond information do not survive. Throws std::runtime_error on failure.
TARVELO_PYTHON_EXPORT Structure repeatStructure(const Structure& structure, std::int32_t na, std::int32_t nb,
                                                std::int32_t nc);

}  // namespace tarvelo::core
