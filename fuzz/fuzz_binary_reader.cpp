// One binary trajectory reader on arbitrary bytes (the format is fixed at build time): no fault,
// no allocation beyond what the bytes back, only runtime errors and finite positions; passing
// over frames with skip() must not fail where reading them succeeded.
#include "frame_source_fuzzing.hpp"

#include "tarvelo/io/detail/binary_readers.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#ifndef TARVELO_FUZZ_FORMAT
#error "TARVELO_FUZZ_FORMAT names the binary format under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvelo;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto open = [&]() -> std::unique_ptr<core::FrameSource> {
    constexpr std::string_view format = TARVELO_FUZZ_FORMAT;
    if (format == "netcdf") return core::detail::netcdfFramesOfBytes(std::string(bytes), "input");
    return core::detail::binaryFrames(std::make_unique<core::detail::BinaryInput>(bytes, "input"), format);
  };
  fuzzing::checkReadingAndSkipping(open, [](const core::Structure& frame) {
    for (const core::Atom& atom : frame.atoms)
      fuzzing::check(std::isfinite(atom.position.x) && std::isfinite(atom.position.y) &&
                     std::isfinite(atom.position.z));
  });
  return 0;
}
