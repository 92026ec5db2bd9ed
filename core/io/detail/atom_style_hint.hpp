#pragma once



#include <string>
#include <string_view>

namespace tarvelo::core::detail {

/// The reader's message about a LAMMPS data file read as `format` without a given atom style,
/// with a sentence on how to give it when the message is about the style: `option` is how the
/// caller names it ("--atom-style" on the command line, "atom_style=" in Python). Any other
/// message is returned as it is.
std::string withAtomStyleHint(const std::string& message, const std::string& format,
                                                  bool styleGiven, std::string_view option);

}  // namespace tarvelo::core::detail
