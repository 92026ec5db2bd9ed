#pragma once

// The format of a file as ase.io.formats.filetype would guess it, for the formats that have a
// native reader: ASE's name patterns, then its content signatures and extension rules.

#include "tarvelo/io/lammps_format_name.hpp"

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

/// The path without a last ".gz", ".bz2" or ".xz" (those ASE strips before it guesses), nor
/// ".zst"; the path itself otherwise.
std::string withoutCompressionExtension(const std::string& path);

}  // namespace tarvelo::core::detail
