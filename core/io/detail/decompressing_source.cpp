#include "tarvelo/io/detail/decompressing_source.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#ifdef TARVELO_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace tarvelo::core::detail {
namespace {

// xz files name the dictionary they need; a forged header must not take the memory.
constexpr std::uint64_t xzMemoryLimit = std::uint64_t{1} << 28;
constexpr std::uint64_t xzMemoryPerThread = std::uint64_t{1} << 26;
constexpr std::size_t inputBytes = std::size_t{1} << 17;
constexpr std::size_t unreadBytes = 8;  // spare room in the input for bytes a decoder gives back

enum class Codec { Gzip, Bzip2, Xz, Zstd };

/// One step of a decoder: input taken, output given, and whether its stream ended.
struct Step {
  std::size_t taken = 0;
  std::size_t given = 0;
  bool ended = false;
};

#ifdef TARVELO_HAVE_ISAL
/// The header of a gzip member (RFC 1952), read as its bytes come, with zlib's checks and
/// messages: ISA-L's own header parser would check a header CRC wrongly when the header
/// arrives in pieces.
class GzipHeader {
 public:
  /// Takes bytes of the header from `data`, up to its end; a header zlib refuses is given to
  /// `refuse` (which throws) with zlib's reason.
  std::size_t take(const unsigned char* data, std::size_t size, const std::function<void(const char*)>& refuse) {
    std::size_t used = 0;
    while (used < size && stage_ != Stage::Done) {
      const unsigned char byte = data[used++];
      if (stage_ != Stage::HeaderCrc) crc_ = crc32(crc_, &byte, 1);
      ++count_;
      switch (stage_) {
        case Stage::Fixed:
          if (count_ == 1) first_ = byte;
          if (count_ == 2 && (first_ != 0x1f || byte != 0x8b)) refuse("incorrect header check");
          if (count_ == 3 && byte != 8) refuse("unknown compression method");
          if (count_ == 4) {
            if ((byte & 0xe0) != 0) refuse("unknown header flags set");
            flags_ = byte;
          }
          if (count_ == 10) next();
          break;
        case Stage::ExtraLength:
          extraLeft_ |= static_cast<std::size_t>(byte) << (8 * (count_ - 1));
          if (count_ == 2) next();
          break;
        case Stage::Extra:
          if (count_ == extraLeft_) next();
          break;
        case Stage::Name:
        case Stage::Comment:
          if (byte == 0) next();
          break;
        case Stage::HeaderCrc:
          storedCrc_ |= static_cast<unsigned>(byte) << (8 * (count_ - 1));
          if (count_ == 2) {
            if (storedCrc_ != (crc_ & 0xffff)) refuse("header crc mismatch");
            next();
          }
          break;
        case Stage::Done:
          break;
      }
    }
    return used;
  }
  bool done() const { return stage_ == Stage::Done; }

 private:
  enum class Stage { Fixed, ExtraLength, Extra, Name, Comment, HeaderCrc, Done };
  static constexpr unsigned hasHeaderCrc = 2, hasExtra = 4, hasName = 8, hasComment = 16;

  // The stage after the one just ended, skipping fields the flags leave out.
  void next() {
    count_ = 0;
    const auto wanted = [&](Stage stage) {
      switch (stage) {
        case Stage::ExtraLength: return (flags_ & hasExtra) != 0;
        case Stage::Extra: return (flags_ & hasExtra) != 0 && extraLeft_ > 0;
        case Stage::Name: return (flags_ & hasName) != 0;
        case Stage::Comment: return (flags_ & hasComment) != 0;
        case Stage::HeaderCrc: return (flags_ & hasHeaderCrc) != 0;
        default: return true;
      }
    };
    do stage_ = static_cast<Stage>(static_cast<int>(stage_) + 1);
    while (stage_ != Stage::Done && !wanted(stage_));
  }

  Stage stage_ = Stage::Fixed;
  std::size_t count_ = 0;  // bytes of the current stage taken
  unsigned char first_ = 0;
  unsigned flags_ = 0;
  std::size_t extraLeft_ = 0;
  unsigned storedCrc_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
};

/// zlib's words for what ISA-L finds wrong in deflate data and its trailer.
const char* isalReason(int status) {
  switch (status) {
    case ISAL_INVALID_BLOCK: return "invalid block";
    case ISAL_INVALID_SYMBOL: return "invalid code";
    case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
    case ISAL_INCORRECT_CHECKSUM: return "incorrect data check";
    default: return "ISA-L error";
  }
}
#endif

class DecompressingSource final : public ByteSource {
 public:
  DecompressingSource(std::unique_ptr<ByteSource> compressed, Codec codec, std::string_view name,
                      const std::string& path, unsigned threads)
      : compressed_(std::move(compressed)),
        codec_(codec),
        name_(name),
        path_(path),
        threads_(std::max(threads, 1u)),
        input_(inputBytes + unreadBytes) {}

  ~DecompressingSource() override {
#ifndef TARVELO_HAVE_ISAL
    if (zlibOpen_) inflateEnd(&zlib_);
#endif
    if (bzip2Open_) BZ2_bzDecompressEnd(&bzip2_);
    lzma_end(&xz_);
    ZSTD_freeDStream(zstd_);
  }
  DecompressingSource(const DecompressingSource&) = delete;
  DecompressingSource& operator=(const DecompressingSource&) = delete;

  std::size_t read(char* data, std::size_t size) override {
    if (size == 0) return 0;
    for (;;) {
      if (begin_ == end_ && !inputEnded_) refill();
      if (!inStream_ && codec_ == Codec::Gzip && membersEnded_) {
        // Tapes and some archivers pad a gzip file with zero bytes; gzip(1) and Python skip them.
        while (begin_ < end_ && input_[begin_] == '\0') ++begin_;
        if (begin_ == end_ && !inputEnded_) continue;
      }
      const bool finishing = begin_ == end_ && inputEnded_;
      if (!inStream_) {
        if (finishing) return 0;
        start();
      }
      const Step step = decode(data, size, finishing);
      begin_ += step.taken;
      if (step.ended) {
        inStream_ = false;
        membersEnded_ = true;
        unread();
      }
      if (step.given > 0) return step.given;
      if (step.taken == 0 && !step.ended && finishing)
        failOn("its " + name_ + " data is cut short (the file ends inside a compressed stream)");
    }
  }

  std::uint64_t fileBytesRead() const override { return compressed_->fileBytesRead(); }

  // What the xz decoder may take: a block of `xz -T0` (three dictionaries of 8 MiB at level 6)
  // decoded on each thread, within a quarter of the memory as xz itself allows; one thread keeps
  // the bound a forged dictionary size meets.
  std::uint64_t xzLimit() const {
    if (threads_ <= 1) return xzMemoryLimit;
    const std::uint64_t quarter = lzma_physmem() / 4;
    const std::uint64_t wanted = std::uint64_t{threads_} * xzMemoryPerThread;
    return std::max(xzMemoryLimit, quarter > 0 ? std::min(wanted, quarter) : wanted);
  }

 private:
  [[noreturn]] void failOn(const std::string& reason) const { fail(fileFailure("read", path_, reason)); }
  [[noreturn]] void corrupt(const std::string& detail) const {
    failOn("its " + name_ + " data is corrupt (" + detail + ")");
  }

  void refill() {
    begin_ = 0;
    end_ = compressed_->read(input_.data(), inputBytes);
    if (end_ == 0) inputEnded_ = true;
  }

  // The bytes after a gzip member that ISA-L took into its bit buffer go back before the input
  // left (the buffer's spare bytes hold them when they came with an earlier read).
  void unread() {
#ifdef TARVELO_HAVE_ISAL
    if (codec_ != Codec::Gzip) return;
    const std::size_t count = static_cast<std::size_t>(isal_->read_in_length / 8);
    if (count == 0) return;
    if (begin_ < count) {
      std::memmove(input_.data() + count, input_.data() + begin_, end_ - begin_);
      end_ += count - begin_;
      begin_ = count;
    }
    begin_ -= count;
    for (std::size_t k = 0; k < count; ++k) input_[begin_ + k] = static_cast<char>(isal_->read_in >> (8 * k));
    isal_->read_in = 0;
    isal_->read_in_length = 0;
#endif
  }

  // A new member (gzip), stream (bzip2) or the whole file (xz and zstd, whose decoders go on
  // over concatenated streams themselves).
  void start() {
    inStream_ = true;
    switch (codec_) {
      case Codec::Gzip:
#ifdef TARVELO_HAVE_ISAL
        gzipHeader_ = GzipHeader{};
        if (!isal_) {
          isal_ = std::make_unique<inflate_state>();
          isal_inflate_init(isal_.get());
        }
#else
        if (!zlibOpen_) {
          if (inflateInit2(&zlib_, 16 + MAX_WBITS) != Z_OK) failOn("zlib could not start");
          zlibOpen_ = true;
        } else if (inflateReset(&zlib_) != Z_OK) {
          failOn("zlib could not start");
        }
#endif
        break;
      case Codec::Bzip2:
        if (bzip2Open_) BZ2_bzDecompressEnd(&bzip2_);
        bzip2_ = bz_stream{};
        bzip2Open_ = BZ2_bzDecompressInit(&bzip2_, 0, 0) == BZ_OK;
        if (!bzip2Open_) failOn("libbz2 could not start");
        break;
      case Codec::Xz: {
        // Data written in blocks is decoded on several threads; a single-block file on one.
        lzma_mt options{};
        options.flags = LZMA_CONCATENATED;
        options.threads = threads_;
        options.memlimit_threading = xzLimit();
        options.memlimit_stop = xzLimit();
        const lzma_ret status = threads_ > 1 ? lzma_stream_decoder_mt(&xz_, &options)
                                             : lzma_stream_decoder(&xz_, xzMemoryLimit, LZMA_CONCATENATED);
        if (status != LZMA_OK) failOn("liblzma could not start");
        break;
      }
      case Codec::Zstd:
        if (zstd_ == nullptr) zstd_ = ZSTD_createDStream();
        if (zstd_ == nullptr || ZSTD_isError(ZSTD_initDStream(zstd_))) failOn("libzstd could not start");
        break;
    }
  }

  Step decode(char* data, std::size_t size, bool finishing) {
    auto* in = reinterpret_cast<unsigned char*>(input_.data() + begin_);
    const std::size_t available = end_ - begin_;
    auto* out = reinterpret_cast<unsigned char*>(data);
    // The 32-bit counts of zlib and libbz2 take the buffers a piece at a time.
    const unsigned inCount = static_cast<unsigned>(std::min<std::size_t>(available, 1u << 30));
    const unsigned outCount = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    Step step;
    switch (codec_) {
      case Codec::Gzip: {
#ifdef TARVELO_HAVE_ISAL
        if (!gzipHeader_.done()) {
          step.taken = gzipHeader_.take(in, available, [this](const char* reason) { corrupt(reason); });
          if (gzipHeader_.done()) {
            isal_inflate_reset(isal_.get());
            isal_->crc_flag = ISAL_GZIP_NO_HDR_VER;  // the trailer's CRC and length are checked
          }
          break;
        }
        isal_->next_in = in;
        isal_->avail_in = inCount;
        isal_->next_out = out;
        isal_->avail_out = outCount;
        const int status = isal_inflate(isal_.get());
        if (status < 0) corrupt(isalReason(status));
        step = {inCount - isal_->avail_in, outCount - isal_->avail_out, isal_->block_state == ISAL_BLOCK_FINISH};
#else
        zlib_.next_in = in;
        zlib_.avail_in = inCount;
        zlib_.next_out = out;
        zlib_.avail_out = outCount;
        const int status = inflate(&zlib_, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
          corrupt(zlib_.msg != nullptr ? zlib_.msg : "zlib error " + std::to_string(status));
        step = {inCount - zlib_.avail_in, outCount - zlib_.avail_out, status == Z_STREAM_END};
#endif
        break;
      }
      case Codec::Bzip2: {
        bzip2_.next_in = reinterpret_cast<char*>(in);
        bzip2_.avail_in = inCount;
        bzip2_.next_out = data;
        bzip2_.avail_out = outCount;
        const int status = BZ2_bzDecompress(&bzip2_);
        if (status != BZ_OK && status != BZ_STREAM_END)
          corrupt(status == BZ_MEM_ERROR ? "out of memory" : "libbz2 error " + std::to_string(status));
        step = {inCount - bzip2_.avail_in, outCount - bzip2_.avail_out, status == BZ_STREAM_END};
        break;
      }
      case Codec::Xz: {
        xz_.next_in = in;
        xz_.avail_in = available;
        xz_.next_out = out;
        xz_.avail_out = size;
        const lzma_ret status = lzma_code(&xz_, finishing ? LZMA_FINISH : LZMA_RUN);
        if (status == LZMA_MEMLIMIT_ERROR)
          failOn("its xz data needs more than " + std::to_string(xzLimit() >> 20) + " MiB to decompress");
        if (status != LZMA_OK && status != LZMA_STREAM_END && status != LZMA_BUF_ERROR)
          corrupt(status == LZMA_FORMAT_ERROR ? "not an xz stream"
                  : status == LZMA_OPTIONS_ERROR ? "unsupported options"
                  : status == LZMA_MEM_ERROR     ? "out of memory"
                                                 : "liblzma error " + std::to_string(static_cast<int>(status)));
        step = {available - xz_.avail_in, size - xz_.avail_out, status == LZMA_STREAM_END};
        break;
      }
      case Codec::Zstd: {
        ZSTD_inBuffer input{in, available, 0};
        ZSTD_outBuffer output{out, size, 0};
        const std::size_t hint = ZSTD_decompressStream(zstd_, &output, &input);
        if (ZSTD_isError(hint)) corrupt(ZSTD_getErrorName(hint));
        // 0: a frame is done and flushed. Another may follow, and the stream goes on into it.
        step = {input.pos, output.pos, hint == 0 && output.pos < size};
        break;
      }
    }
    return step;
  }

  std::unique_ptr<ByteSource> compressed_;
  Codec codec_;
  std::string name_;
  std::string path_;
  unsigned threads_;
  std::vector<char> input_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool inputEnded_ = false;
  bool inStream_ = false;
  bool membersEnded_ = false;  ///< a whole member (stream) has been read
#ifdef TARVELO_HAVE_ISAL
  GzipHeader gzipHeader_;
  std::unique_ptr<inflate_state> isal_;  // some 40 KiB of tables and window
#else
  z_stream zlib_{};
  bool zlibOpen_ = false;
#endif
  bz_stream bzip2_{};
  bool bzip2Open_ = false;
  lzma_stream xz_ = LZMA_STREAM_INIT;
  ZSTD_DStream* zstd_ = nullptr;
};

}  // namespace

// A head too short for a signature matches nothing. The size test for bzip2 also keeps substr(4,
// 6) within range: three letters, one digit and six magic bytes make ten.
std::string_view compressionOf(std::string_view head) {
  if (head.starts_with("\x1f\x8b")) return "gzip";
  // "BZh", the block size, then the magic of a block or of the end of the stream.
  if (head.size() >= 10 && head.starts_with("BZh") && head[3] >= '1' && head[3] <= '9' &&
      (head.substr(4, 6) == "\x31\x41\x59\x26\x53\x59" || head.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"))
    return "bzip2";
  // The explicit length keeps the final zero byte in the comparison. The literal is split because
  // the 7 would otherwise be read as part of the hex escape.
  if (head.starts_with(std::string_view("\xfd" "7zXZ\0", 6))) return "xz";
  if (head.starts_with("\x28\xb5\x2f\xfd")) return "zstd";
  return {};
}

std::unique_ptr<ByteSource> decompressingSource(std::unique_ptr<ByteSource> compressed, std::string_view compression,
                                                const std::string& path, unsigned threads) {
  const Codec codec = compression == "gzip"    ? Codec::Gzip
                      : compression == "bzip2" ? Codec::Bzip2
                      : compression == "xz"    ? Codec::Xz
                                               : Codec::Zstd;
  return std::make_unique<DecompressingSource>(std::move(compressed), codec, compression, path, threads);
}

}  // namespace tarvelo::core::detail
