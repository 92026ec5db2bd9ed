/*
 * Compresses a whole text held in memory through zlib, libbz2, liblzma or libzstd and returns the
 * bytes as a string. Output is allocated ahead with room to spare, filled by the library in one
 * pass and cut to the size it reports. A compression that does not finish ends in
 * std::runtime_error, not in partial data.
 */
#include "compress.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace tarvelo::test {

std::string compress(std::string_view codec, std::string_view text) {
  // Room for text that does not shrink, plus headers: 5000 bytes get 5000 + 2500 + 1024 = 8524,
  // and an empty text still gets 1024.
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
    // Released before the status is checked, so the throw leaks nothing.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  } else if (codec == "bzip2") {
    // Goes in as the capacity of `out` and comes back as the bytes written.
    unsigned size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()),
                                 9, 0, 0) != BZ_OK)
      throw std::runtime_error("bzip2 failed");
    out.resize(size);
  } else if (codec == "xz") {
    // The write position in `out`: starts at 0 and is advanced past the encoded data.
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                text.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
      throw std::runtime_error("xz failed");
    out.resize(size);
  } else if (codec == "zstd") {
    const std::size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    // Sizes and error codes share one return value, so this test must precede the resize.
    if (ZSTD_isError(size)) throw std::runtime_error("zstd failed");
    out.resize(size);
  } else {
    throw std::runtime_error("no such codec");
  }
  return out;
}

std::string gzipWithFullHeaders(std::string_view text, std::size_t piece) {
  std::string out;
  std::string extra(1500, 'x'), name(1200, 'n'), comment(1300, 'c');
  // The pushed zeros end the strings for zlib and count in size(), as 1201 and 1301 bytes.
  name.push_back('\0');
  comment.push_back('\0');
  // `piece` must be above zero for the loop to advance. 5000 bytes in pieces of 700 give eight
  // members, the last of 100 bytes; an empty text gives none.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::string_view part = text.substr(at, piece);
    std::string member(part.size() + 1024 + extra.size() + name.size() + comment.size(), '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    gz_header header{};
    header.extra = reinterpret_cast<Bytef*>(extra.data());
    header.extra_len = static_cast<uInt>(extra.size());
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.comment = reinterpret_cast<Bytef*>(comment.data());
    header.hcrc = 1;
    // Must follow deflateInit2 and precede deflate; zlib keeps the pointer, so `header` and its
    // strings have to outlive the call below.
    deflateSetHeader(&stream, &header);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    stream.avail_in = static_cast<uInt>(part.size());
    stream.next_out = reinterpret_cast<Bytef*>(member.data());
    stream.avail_out = static_cast<uInt>(member.size());
    const int status = deflate(&stream, Z_FINISH);
    member.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out += member;
  }
  return out;
}

std::string xzInBlocks(std::string_view text, std::size_t blockSize) {
  lzma_mt options{};
  options.threads = 2;
  options.block_size = blockSize;
  options.preset = 1;
  options.check = LZMA_CHECK_CRC64;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_encoder_mt(&stream, &options) != LZMA_OK) throw std::runtime_error("xz failed");
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  stream.next_in = reinterpret_cast<const uint8_t*>(text.data());
  stream.avail_in = text.size();
  stream.next_out = reinterpret_cast<uint8_t*>(out.data());
  stream.avail_out = out.size();
  // With the timeout left at zero this blocks while the worker threads encode, so one call is
  // enough.
  const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
  out.resize(stream.total_out);
  lzma_end(&stream);
  if (status != LZMA_STREAM_END) throw std::runtime_error("xz failed");
  return out;
}

std::string compressionExtension(std::string_view codec) {
  if (codec == "gzip") return ".gz";
  if (codec == "bzip2") return ".bz2";
  if (codec == "xz") return ".xz";
  // Any other name ends here too, whereas compress() throws for it.
  return ".zst";
}

}  // namespace tarvelo::test
