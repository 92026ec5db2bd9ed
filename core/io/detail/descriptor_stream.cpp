#include "tarvelo/io/detail/descriptor_stream.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarvelo::core::detail {

DescriptorStreamBuf::DescriptorStreamBuf(OpenedFile&& file) : file_(std::move(file)) {}

DescriptorStreamBuf::int_type DescriptorStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!headServed_) {
    headServed_ = true;
    if (!file_.head.empty()) {
      char* head = file_.head.data();
      setg(head, head, head + file_.head.size());
      return traits_type::to_int_type(*gptr());
    }
  }
  for (;;) {
    const ssize_t n = ::read(file_.fd, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failOnFile("read", file_.path, errno);
    if (n == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace tarvelo::core::detail
