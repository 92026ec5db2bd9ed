// One native reader on arbitrary bytes (the format is fixed at build time): no fault and no
// partial frame, only runtime errors; passing over frames with skip() must not fail where
// reading them succeeded.
#include "tarvelo/io/detail/native_readers.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#ifndef TARVELO_FUZZ_FORMAT
#error "TARVELO_FUZZ_FORMAT names the native format under test"
#endif

namespace {

using namespace tarvelo::core;

void check(bool condition) {
  if (!condition) std::abort();
}

// Reads every frame; the number read, or -1 when the input was refused.
long readAll(std::string_view text, const ReadOptions& options, bool skipping) {
  long frames = 0;
  try {
    auto source = detail::nativeFramesOfText(text, TARVELO_FUZZ_FORMAT, options);
    Structure frame;
    for (;;) {
      const bool more = skipping ? source->skip() : source->next(frame);
      if (!more) break;
      const double share = source->fractionRead();
      check(share <= 1.0);
      ++frames;
    }
  } catch (const std::runtime_error&) {
    return -1;
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte picks whether LAMMPS types go through a type map.
  ReadOptions options;
  if (size > 0 && (data[0] & 1) != 0) options.typeElements = {6, 8, 1};
  const long read = readAll(text, options, false);
  if (read >= 0) {
    const long skipped = readAll(text, options, true);
    check(skipped == read);
  }
  return 0;
}
