#pragma once


#include <string>

namespace tarvelo::core::detail {

/// Walks the frame headers of an XYZ or extended XYZ file and throws std::runtime_error, naming
/// the line, when an atom count asks for more lines than the rest of the file holds. ASE's XYZ
/// readers skip a frame line by line, so such a count (say 999999999999) keeps them busy for
/// hours before they fail; a file they can read always passes. Reads the file once with bounded
/// memory and stops quietly wherever ASE would report the problem itself (a header that is not
/// a number, a blank line, a line ended by a lone carriage return), and steps aside for what ASE
/// reads differently: a compressed file, or anything that is not a regular file (a pipe would
/// lose its bytes). Throws std::runtime_error when the file cannot be opened.
void checkXyzAtomCounts(const std::string& path);

struct OpenedFile;
/// checkXyzAtomCounts on a regular file already open, read again from its start.
void checkXyzAtomCounts(OpenedFile&& file);

}  // namespace tarvelo::core::detail
