/*
 * Every factory here answers a request for one of these text formats by throwing
 * UnsupportedFeature, so none of them returns a frame source.
 */
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/unsupported_feature.hpp"

namespace tarvelo::core::detail {

namespace {
// Being [[noreturn]], it lets the factories end without a return statement. The path is copied
// into the message before unwinding destroys the caller's reader.
[[noreturn]] void pending(const LineReader& lines, const char* format) {
  throw UnsupportedFeature("'" + lines.path() + "': the " + std::string(format) +
                           " format is not read natively yet.");
}
}  // namespace

std::unique_ptr<FrameSource> lammpsDumpFrames(std::unique_ptr<LineReader> lines, const ReadOptions&) {
  pending(*lines, "lammps-dump-text");
}
std::unique_ptr<FrameSource> lammpsDataFrames(std::unique_ptr<LineReader> lines, const ReadOptions&) {
  pending(*lines, "lammps-data");
}
std::unique_ptr<FrameSource> vaspFrames(std::unique_ptr<LineReader> lines) { pending(*lines, "vasp"); }
std::unique_ptr<FrameSource> xdatcarFrames(std::unique_ptr<LineReader> lines) {
  pending(*lines, "vasp-xdatcar");
}
std::unique_ptr<FrameSource> gromacsFrames(std::unique_ptr<LineReader> lines) { pending(*lines, "gromacs"); }

}  // namespace tarvelo::core::detail
