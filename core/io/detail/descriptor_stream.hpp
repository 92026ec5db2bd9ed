#pragma once

#include "tarvelo/io/detail/byte_source.hpp"
#include "tarvelo/io/detail/opened_file.hpp"

#include <array>
#include <memory>
#include <streambuf>
#include <string>

namespace tarvelo::core::detail {

/// A file already opened, as a stream buffer: its head first, then the rest of its descriptor,
/// or of its decompressor when it has one.
class DescriptorStreamBuf final : public std::streambuf {
 public:
  explicit DescriptorStreamBuf(OpenedFile&& file);

 protected:
  int_type underflow() override;

 private:
  std::string path_;
  std::unique_ptr<ByteSource> source_;
  std::array<char, 1 << 16> buffer_{};
};

}  // namespace tarvelo::core::detail
