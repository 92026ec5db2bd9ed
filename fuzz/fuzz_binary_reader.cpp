// One binary trajectory reader on arbitrary bytes (the format is fixed at build time): no fault,
// no allocation beyond what the bytes back, only runtime errors; passing over frames with skip()
// must not fail where reading them succeeded.
#include "tarvelo/io/detail/binary_readers.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#ifndef TARVELO_FUZZ_FORMAT
#error "TARVELO_FUZZ_FORMAT names the binary format under test"
#endif

namespace {

using namespace tarvelo::core;

void check(bool condition) {
  if (!condition) std::abort();
}

// Reads every frame; the number read, or -1 when the input was refused.
long readAll(std::string_view bytes, bool skipping) {
  long frames = 0;
  try {
    constexpr std::string_view format = TARVELO_FUZZ_FORMAT;
    auto source = format == "netcdf"
                      ? detail::netcdfFramesOfBytes(std::string(bytes), "input")
                      : detail::binaryFrames(std::make_unique<detail::BinaryInput>(bytes, "input"), format);
    Structure frame;
    for (;;) {
      const bool more = skipping ? source->skip() : source->next(frame);
      if (!more) break;
      check(source->fractionRead() <= 1.0);
      if (!skipping)
        for (const Atom& atom : frame.atoms)
          check(std::isfinite(atom.position.x) && std::isfinite(atom.position.y) && std::isfinite(atom.position.z));
      ++frames;
    }
  } catch (const std::runtime_error&) {
    return -1;
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const long read = readAll(bytes, false);
  if (read >= 0) check(readAll(bytes, true) == read);
  return 0;
}
