/*
 * Turns a format name and a source of lines, whether a file or text in memory, into a frame
 * source: both openers wrap their input in a LineReader and pass it to nativeFrames, which looks
 * the reader up by format. The remaining functions are stateless helpers that empty a frame for
 * reuse and map symbols or LAMMPS types to atomic numbers, with negative results for what has no
 * element.
 */
#include "tarvelo/io/detail/native_readers.hpp"

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/trajectory_formats.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tarvelo::core::detail {

std::unique_ptr<FrameSource> openNativeFrames(const std::string& path, const std::string& nativeFormat,
                                              const ReadOptions& options) {
  // The file is opened before the format is looked up, so a file that cannot be opened is reported
  // first.
  return nativeFrames(std::make_unique<LineReader>(path), nativeFormat, options);
}

std::unique_ptr<FrameSource> nativeFrames(std::unique_ptr<LineReader> lines, const std::string& nativeFormat,
                                          const ReadOptions& options) {
  if (const TextReader read = textReaderOf(nativeFormat)) return read(std::move(lines), options);
  throw std::runtime_error("No native reader reads the format '" + nativeFormat + "'.");
}

std::unique_ptr<FrameSource> nativeFramesOfText(std::string_view text, const std::string& nativeFormat,
                                                const ReadOptions& options, const std::string& name) {
  // LineReader copies the text into its own buffer, so `text` need not outlive this call.
  return nativeFrames(std::make_unique<LineReader>(text, name), nativeFormat, options);
}

// A per-frame field left out here would carry its values into the next frame read into the same
// Structure.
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
  // Answered before the lookup, whose 0 is turned into -1 below.
  if (symbol.size() == 1 && (symbol[0] == 'X' || symbol[0] == 'x')) return 0;
  const int z = atomicNumberOf(symbol);
  return z == 0 ? -1 : z;
}

int atomicNumberOfExactSymbol(std::string_view symbol) {
  const int z = atomicNumberOfSymbol(symbol);
  // "cl" finds 17 but differs from the table's "Cl", so it gives -1.
  return z >= 0 && symbol == elementOf(z).symbol ? z : -1;
}

int elementOfType(std::int64_t type, const std::vector<std::int32_t>& typeElements) {
  if (typeElements.empty()) return type >= 0 && type < elementCount ? static_cast<int>(type) : -2;
  // LAMMPS types start at 1: type 0 is no type, never the map's last entry.
  const auto size = static_cast<std::int64_t>(typeElements.size());
  // With the map {8, 1}, type 2 gives 1, while types 0 and 3 give -1.
  return type >= 1 && type <= size ? typeElements[static_cast<std::size_t>(type - 1)] : -1;
}

}  // namespace tarvelo::core::detail
