// One binary trajectory reader on arbitrary bytes (the format is fixed at build time), held in
// memory, through a pipe and gzip-compressed: no fault, no allocation beyond what the bytes back
// (a declared count meets no size to check it against through a pipe), only runtime errors and
// finite positions; passing over frames with skip() must not fail where reading them succeeded.
#include "frame_source_fuzzing.hpp"

#include "tarvelo/io/detail/binary_input.hpp"
#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/netcdf_reader.hpp"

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
  constexpr std::string_view format = TARVELO_FUZZ_FORMAT;
  // libnetcdf reads at any offset: only from bytes held whole.
  const fuzzing::Delivery delivery = format == "netcdf" ? fuzzing::Delivery::Memory : fuzzing::deliveryFor(size);
  const auto open = [&]() -> std::unique_ptr<core::FrameSource> {
    if (format == "netcdf") return core::detail::netcdfFramesOfBytes(std::string(bytes), "input");
    if (delivery == fuzzing::Delivery::Memory)
      return core::detail::binaryFrames(std::make_unique<core::detail::BinaryInput>(bytes, "input"), format);
    return core::detail::binaryFrames(
        std::make_unique<core::detail::BinaryInput>(fuzzing::pipedFile(bytes, delivery)), format);
  };
  fuzzing::checkReadingAndSkipping(open, [](const core::Structure& frame) {
    for (const core::Atom& atom : frame.atoms)
      fuzzing::check(std::isfinite(atom.position.x) && std::isfinite(atom.position.y) &&
                     std::isfinite(atom.position.z));
  });
  return 0;
}
