/*
 * Compresses a text in memory with one of four codecs chosen by name, and gives the file extension
 * that goes with each. Every codec writes in a single call into one oversized buffer, which is
 * then cut to the length produced; a failure or an unknown codec name throws.
 */
#include "compress.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace tarvelo::test {

std::string compress(std::string_view codec, std::string_view text) {
  // Leaves room for input that grows when compressed: 1000 bytes get 2524, and an empty text still
  // gets 1024 for headers and trailers.
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  if (codec == "gzip") {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Called before the status is checked, so the stream's memory is released even when the throw
    // follows.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  } else if (codec == "bzip2") {
    // Holds the capacity going in and the compressed length coming out.
    unsigned size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()),
                                 9, 0, 0) != BZ_OK)
      throw std::runtime_error("bzip2 failed");
    out.resize(size);
  } else if (codec == "xz") {
    // This is the write position in the buffer, so it must start at 0; it ends as the compressed
    // length.
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                text.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
      throw std::runtime_error("xz failed");
    out.resize(size);
  } else if (codec == "zstd") {
    const std::size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    // The returned number is either a length or an error code, so it must be tested before the
    // resize.
    if (ZSTD_isError(size)) throw std::runtime_error("zstd failed");
    out.resize(size);
  } else {
    throw std::runtime_error("no such codec");
  }
  return out;
}

std::string compressionExtension(std::string_view codec) {
  if (codec == "gzip") return ".gz";
  if (codec == "bzip2") return ".bz2";
  if (codec == "xz") return ".xz";
  // Any other name ends up here, whereas compress throws for a codec it does not know.
  return ".zst";
}

}  // namespace tarvelo::test
