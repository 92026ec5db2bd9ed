#pragma once

// Frames of any file ASE reads, one at a time through ase.io.iread.

#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"
#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/python_export.hpp"

#include <memory>
#include <string>

namespace tarvelo::core {

/// Opens the file with ase.io.iread from frame `firstFrame` on (the path taken whole, never
/// split at '@'); the format is `format`, else ASE's guess (ase.io.formats.filetype), else
/// "lammps-data" or "lammps-dump-text" for the usual LAMMPS names. The element map becomes ASE's
/// Z_of_type (data files) or specorder (dumps), the atom style its style, taken from the
/// "Atoms # style" line when not given; a type the map lacks is an error that names it. Needs a
/// live PythonRuntime. next and skip may run on any thread: each call takes the GIL itself, so
/// the thread that started the interpreter must have released it meanwhile. Errors are
/// std::runtime_error("Failed to read trajectory '" + path + "':\n" + Python error text). This is
/// the AseFrameOpener the analyzer hands to openTrajectory.
TARVELO_PYTHON_EXPORT AseFrames openAseFrames(const std::string& path, const std::string& format,
                                              const ReadOptions& options, std::size_t firstFrame = 0);

}  // namespace tarvelo::core
