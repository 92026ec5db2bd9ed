#pragma once

// What the reader targets check on every input, however its bytes arrive (see Delivery): reading
// never faults and refuses only with a runtime error, the share read never passes 1, and
// passing over the frames with skip() finds as many as reading them did.

#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/frame_source.hpp"

#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvelo::fuzzing {

inline void check(bool condition) {
  if (!condition) std::abort();
}

/// How a reader gets its bytes: held in memory (their size known), or as a pipe and a
/// compressed stream give them, whose size is unknown until they end. Counts that a header
/// declares meet data that may never come only the second and third way.
enum class Delivery { Memory, Pipe, Gzip };

/// One delivery per input, told by its size: the readers' buffers of a pipe cost more than the
/// bytes, and the fuzzer meets every way with inputs of every length.
inline Delivery deliveryFor(std::size_t size) {
  constexpr Delivery ways[] = {Delivery::Memory, Delivery::Pipe, Delivery::Gzip};
  return ways[size % 3];
}

inline std::string gzipped(std::string_view bytes) {
  z_stream stream{};
  check(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  check(deflate(&stream, Z_FINISH) == Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

/// The bytes as a file that is not regular (a pipe), decompressed as it is read for Gzip: all
/// of them are already read ahead, and nothing more comes.
inline core::detail::OpenedFile pipedFile(std::string_view bytes, Delivery delivery) {
  core::detail::OpenedFile file;
  file.path = "input";
  file.head = delivery == Delivery::Gzip ? gzipped(bytes) : std::string(bytes);
  if (delivery == Delivery::Gzip) check(file.decompress());
  return file;
}

/// Every frame of the source `open()` makes, read or passed over; -1 when the input is refused.
/// `checkFrame` looks at each frame read.
template <class Open, class CheckFrame>
long readAllFrames(const Open& open, bool skipping, const CheckFrame& checkFrame) {
  long frames = 0;
  try {
    const std::unique_ptr<core::FrameSource> source = open();
    core::Structure frame;
    for (;;) {
      const bool more = skipping ? source->skip() : source->next(frame);
      if (!more) break;
      check(source->fractionRead() <= 1.0);
      if (!skipping) checkFrame(frame);
      ++frames;
    }
  } catch (const std::runtime_error&) {
    return -1;
  }
  return frames;
}

/// Reads the frames; where that succeeds, passing over them must find as many.
template <class Open, class CheckFrame>
void checkReadingAndSkipping(const Open& open, const CheckFrame& checkFrame) {
  const long read = readAllFrames(open, false, checkFrame);
  if (read >= 0) check(readAllFrames(open, true, checkFrame) == read);
}

}  // namespace tarvelo::fuzzing
