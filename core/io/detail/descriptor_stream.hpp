#pragma once

#include "tarvelo/io/detail/opened_file.hpp"

#include <array>
#include <streambuf>

namespace tarvelo::core::detail {

/// A file already opened, as a stream buffer: its head first, then the rest of its descriptor.
class DescriptorStreamBuf final : public std::streambuf {
 public:
  explicit DescriptorStreamBuf(OpenedFile&& file);

 protected:
  int_type underflow() override;

 private:
  OpenedFile file_;
  bool headServed_ = false;
  std::array<char, 1 << 16> buffer_{};
};

}  // namespace tarvelo::core::detail
