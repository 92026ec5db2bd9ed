#pragma once

// ASE's reading of a file, for comparing the native readers with it frame by frame.

#include "tarvelo/io/read_options.hpp"
#include "tarvelo/structure/structure.hpp"

#include <string>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;

/// ase.io.read(path, index=":", format=format) with the options as ASE's keywords (specorder
/// or Z_of_type, style); `aseStyle` overrides the style handed to ASE. Frames carry atomic
/// numbers, positions, cell and pbc.
std::vector<Structure> aseFrames(const std::string& path, const std::string& format,
                                 const ReadOptions& options, const std::string& aseStyle = "");

/// Every frame of the native reader, in order.
std::vector<Structure> nativeFrames(const std::string& path, const std::string& format,
                                    const ReadOptions& options);

/// Asserts equal frame counts, atomic numbers and pbc, and positions and cells within 1e-9 Å.
void expectSameFrames(const std::vector<Structure>& native, const std::vector<Structure>& ase,
                      const std::string& label);

}  // namespace tarvelo::test
