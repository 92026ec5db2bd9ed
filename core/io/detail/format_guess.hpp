#pragma once

// The format of a file as ase.io.formats.filetype would guess it, for the formats that have a
// native reader: ASE's name patterns, then its content signatures and extension rules.


#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelo::core::detail {

/// ase.io.formats reads this much of a file to guess its format from the content.
inline constexpr std::size_t peekBytes = 50000;

/// True for the names of the formats a native reader reads: "extxyz", "xyz",
/// "lammps-dump-text", "lammps-data", "vasp", "vasp-xdatcar", "gromacs".
bool isNativeFormat(std::string_view format);

/// What the path alone says.
struct NameGuess {
  bool decided = false;  ///< the name (or a directory) decides; the content is not looked at
  std::string format;    ///< the native format; empty = none (ASE reads it, or nothing does)
};
NameGuess guessFormatByName(const std::string& path);

/// The native format of a file from its first bytes (at most peekBytes are looked at) and its
/// extension, where the name did not decide; empty when no native reader takes it.
std::string guessFormatByContent(const std::string& path, std::string_view head);

/// "lammps-data" for "*.data", "*.lmp" and "data.*"; "lammps-dump-text" for "*.lammpstrj" and
/// "*.dump"; empty otherwise. ASE recognises none of them; the native readers and the
/// Python-backed reader both go by them.
std::string lammpsFormatByName(const std::string& path);

/// The native reader's format name for an ASE format name, or, when `format` is empty, for the
/// file as ase.io.formats.filetype would guess it; empty when no native reader handles it.
/// Besides ASE's own rules, "*.data" is taken as "lammps-data" and "*.lammpstrj" and "*.dump"
/// as "lammps-dump-text" where ASE would find no format. Compressed files (".gz", ".bz2", ".xz")
/// are left to ASE. Throws std::runtime_error when the file must be read to guess its format
/// and cannot be opened.
std::string nativeFormat(const std::string& path, const std::string& format);

/// The path without a last ".gz", ".bz2" or ".xz" (those ASE strips before it guesses), nor
/// ".zst"; the path itself otherwise.
std::string withoutCompressionExtension(const std::string& path);

}  // namespace tarvelo::core::detail
