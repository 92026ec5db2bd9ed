/*
 * Picks a built-in text reader for a file and builds it over a line source. nativeFormat settles
 * the format from the request, then the name, then the first bytes, and openNativeFrames takes
 * that format name. Files and in-memory text both end in the nativeFrames dispatch. The helpers
 * after it clear a frame and turn symbols or LAMMPS types into atomic numbers, with negative
 * results for failure.
 */
#include "tarvelo/io/native_frames.hpp"

#include "tarvelo/io/detail/format_guess.hpp"
#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tarvelo::core {

namespace {

bool hasCompressionExtension(std::string_view path) {
  return path.ends_with(".gz") || path.ends_with(".bz2") || path.ends_with(".xz") || path.ends_with(".zst") ||
         path.ends_with(".GZ") || path.ends_with(".BZ2") || path.ends_with(".XZ");
}

}  // namespace

std::string nativeFormat(const std::string& path, const std::string& format) {
  if (hasCompressionExtension(path)) return {};
  // A requested format is never replaced by a guess: one without a native reader gives the empty
  // string.
  if (!format.empty()) return detail::isNativeFormat(format) ? format : std::string();
  const detail::NameGuess byName = detail::guessFormatByName(path);
  // A decided name ends the guess even when its format is empty, so the file is not touched.
  if (byName.decided) return byName.format;
  // Only regular files are read to guess: a FIFO would block and a pipe would be consumed.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) detail::failOnFile("open", path, errno);
  if (!S_ISREG(info.st_mode)) return {};
  detail::OpenedFile file = detail::openForReading(path);
  file.readHead(detail::peekBytes);
  // Catches compressed data whose name does not show it.
  if (detail::isCompressedData(file.head)) return {};
  return detail::guessFormatByContent(path, file.head);
}

std::unique_ptr<FrameSource> openNativeFrames(const std::string& path, const std::string& nativeFormat,
                                              const ReadOptions& options) {
  return detail::nativeFrames(std::make_unique<detail::LineReader>(path), nativeFormat, options);
}

namespace detail {

std::unique_ptr<FrameSource> nativeFrames(std::unique_ptr<LineReader> lines, const std::string& nativeFormat,
                                          const ReadOptions& options) {
  if (nativeFormat == "extxyz") return extxyzFrames(std::move(lines));
  if (nativeFormat == "xyz") return xyzFrames(std::move(lines));
  if (nativeFormat == "lammps-dump-text") return lammpsDumpFrames(std::move(lines), options);
  if (nativeFormat == "lammps-data") return lammpsDataFrames(std::move(lines), options);
  if (nativeFormat == "vasp") return vaspFrames(std::move(lines));
  if (nativeFormat == "vasp-xdatcar") return xdatcarFrames(std::move(lines));
  if (nativeFormat == "gromacs") return gromacsFrames(std::move(lines));
  throw std::runtime_error("No native reader reads the format '" + nativeFormat + "'.");
}

std::unique_ptr<FrameSource> nativeFramesOfText(std::string_view text, const std::string& nativeFormat,
                                                const ReadOptions& options, const std::string& name) {
  return nativeFrames(std::make_unique<LineReader>(text, name), nativeFormat, options);
}

// Every per-frame field is reset here; one left out would carry the last frame's values into the
// next when a Structure is reused.
void resetFrame(Structure& frame) {
  frame.atoms.clear();
  frame.cell = Cell{};
  frame.bondOrders.clear();
  frame.scalarArrays.clear();
  frame.vectorArrays.clear();
  frame.atomLabels.clear();
  frame.forcedBonds.clear();
  frame.forbiddenBonds.clear();
}

int atomicNumberOfSymbol(std::string_view symbol) {
  // X is a valid symbol with number 0, so it is answered before the lookup, where 0 means unknown
  // and becomes -1.
  if (symbol.size() == 1 && (symbol[0] == 'X' || symbol[0] == 'x')) return 0;
  const int z = atomicNumberOf(symbol);
  return z == 0 ? -1 : z;
}

int atomicNumberOfExactSymbol(std::string_view symbol) {
  const int z = atomicNumberOfSymbol(symbol);
  // The sign is tested first, so elementOf never gets -1; the comparison then rejects any spelling
  // other than the table's own.
  return z >= 0 && symbol == elementOf(z).symbol ? z : -1;
}

int elementOfType(std::int64_t type, const std::vector<std::int32_t>& typeElements) {
  // Without a map the type is itself the atomic number, 0 included; -2 marks one out of range,
  // apart from the -1 for a type the map lacks.
  if (typeElements.empty()) return type >= 0 && type < elementCount ? static_cast<int>(type) : -2;
  // LAMMPS types start at 1: type 0 is no type, never the map's last entry.
  const auto size = static_cast<std::int64_t>(typeElements.size());
  // With the map {6, 1}, type 1 gives 6, type 2 gives 1 and type 3 gives -1.
  return type >= 1 && type <= size ? typeElements[static_cast<std::size_t>(type - 1)] : -1;
}

}  // namespace detail

}  // namespace tarvelo::core
