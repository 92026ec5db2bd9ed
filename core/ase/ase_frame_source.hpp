#pragma once

// Frames of any file ASE reads, one at a time through ase.io.iread.

#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"

#include <memory>
#include <string>

namespace tarvelo::core {

/// The ASE format the file is read with: `format` when given, else ase.io.formats.filetype's
/// guess, else "lammps-data" for "*.data" and "lammps-dump-text" for "*.lammpstrj" and
/// "*.dump". Empty when nothing fits (reading then fails with ASE's own reason). Needs a live
/// PythonRuntime; may be called on any thread while no other thread holds the GIL.
std::string aseFileFormat(const std::string& path, const std::string& format);

/// Opens the file with ase.io.iread (the path taken whole, never split at '@'). The element
/// map becomes ASE's Z_of_type (data files) or specorder (dumps), the atom style its style,
/// taken from the "Atoms # style" line when not given; a type the map lacks is an error that
/// names it. next and skip may run on any thread: each call takes the GIL itself, so the
/// thread that started the interpreter must have released it meanwhile. Errors are
/// std::runtime_error("Failed to read trajectory '" + path + "':\n" + Python error text).
std::unique_ptr<FrameSource> openAseFrames(const std::string& path, const std::string& aseFormat,
                                           const ReadOptions& options);

}  // namespace tarvelo::core
