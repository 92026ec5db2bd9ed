/*
 * Adapts a ByteSource to std::streambuf, refilling one 64 KiB buffer when the reader has used it
 * up.
 */
#include "tarvelo/io/detail/descriptor_stream.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <system_error>
#include <utility>

namespace tarvelo::core::detail {

// Relies on path_ being declared before source_: the path is read before file is moved from.
DescriptorStreamBuf::DescriptorStreamBuf(OpenedFile&& file) : path_(file.path), source_(sourceOf(std::move(file))) {}

DescriptorStreamBuf::int_type DescriptorStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  std::size_t n = 0;
  try {
    n = source_->read(buffer_.data(), buffer_.size());
  } catch (const std::system_error& error) {
    failOnFile("read", path_, error.code().value());
  }
  if (n == 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

}  // namespace tarvelo::core::detail
