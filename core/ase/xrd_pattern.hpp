#pragma once

// Powder X-ray diffraction through ase's Debye-formula calculator (ase.utils.xrdebye).

#include "tarvelo/python_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvelo::core {

/// A simulated powder X-ray diffraction pattern.
struct XrdPattern {
  std::vector<double> twoTheta;   ///< sample angles 2θ (degrees)
  std::vector<double> intensity;  ///< ase's intensity at each angle, same length
  std::string method;             ///< form factors used: "Iwasa", or "Z" when ase lacks an element
};

/// Samples the pattern at pointCount angles from firstAngle to lastAngle (degrees) for the
/// wavelength (Å). With repetitions > 1 a structure with a cell is first repeated that often
/// along each periodic axis. Both counts are read as signed 32-bit values (their low 32 bits),
/// so a "negative" repetition count repeats nothing and a negative point count is numpy's error.
/// Throws std::runtime_error when Python fails.
TARVELO_PYTHON_EXPORT XrdPattern simulateXrd(const Structure& structure, std::uint64_t pointCount,
                                             std::uint64_t repetitions, double wavelength, double firstAngle,
                                             double lastAngle);

}  // namespace tarvelo::core
