// One native reader on arbitrary bytes (the format is fixed at build time), held in memory,
// through a pipe and gzip-compressed: no fault and no partial frame, only runtime errors;
// passing over frames with skip() must not fail where reading them succeeded.
#include "frame_source_fuzzing.hpp"

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/native_readers.hpp"

#include <cstdint>
#include <string_view>

#ifndef TARVELO_FUZZ_FORMAT
#error "TARVELO_FUZZ_FORMAT names the native format under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvelo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte picks whether LAMMPS types go through a type map.
  core::ReadOptions options;
  if (size > 0 && (data[0] & 1) != 0) options.typeElements = {6, 8, 1};
  const fuzzing::Delivery delivery = fuzzing::deliveryFor(size);
  fuzzing::checkReadingAndSkipping(
      [&] {
        if (delivery == fuzzing::Delivery::Memory)
          return core::detail::nativeFramesOfText(text, TARVELO_FUZZ_FORMAT, options);
        return core::detail::nativeFrames(
            std::make_unique<core::detail::LineReader>(fuzzing::pipedFile(text, delivery)), TARVELO_FUZZ_FORMAT,
            options);
      },
      [](const core::Structure&) {});
  return 0;
}
