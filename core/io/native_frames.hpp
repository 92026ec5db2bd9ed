#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"

#include <memory>
#include <string>

namespace tarvelo::core {

/// The native reader's format name for an ASE format name, or, when `format` is empty, for the
/// file as ase.io.formats.filetype would guess it; empty when no native reader handles it.
/// Besides ASE's own rules, "*.data" is taken as "lammps-data" and "*.lammpstrj" and "*.dump"
/// as "lammps-dump-text" where ASE would find no format. The names are ASE's: "extxyz", "xyz",
/// "lammps-dump-text", "lammps-data", "vasp", "vasp-xdatcar", "gromacs". Compressed files
/// (".gz", ".bz2", ".xz") are left to ASE. Throws std::runtime_error when the file must be
/// read to guess its format and cannot be opened.
TARVELO_CORE_EXPORT std::string nativeFormat(const std::string& path, const std::string& format);

/// Opens the file with the native reader of that format. Throws std::runtime_error when it
/// cannot be opened or the format has no native reader.
TARVELO_CORE_EXPORT std::unique_ptr<FrameSource> openNativeFrames(const std::string& path,
                                                                  const std::string& nativeFormat,
                                                                  const ReadOptions& options);

}  // namespace tarvelo::core
