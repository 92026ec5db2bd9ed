#include "tarvelo/analysis/detail/buffer_pool.hpp"

#include "tarvelo/analysis/detail/large_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tarvelo::core::detail {

namespace {

using Bytes = LargeBufferAllocator<char>;

/// Room for a request: a little over it, so that the next frame's slightly larger request (a few
/// more bonds) still fits, in whole pages.
std::size_t capacityFor(std::size_t bytes) {
  const std::size_t page = bytes >= Bytes::threshold ? Bytes::hugePage : std::size_t{4096};
  const std::size_t wanted = bytes + bytes / 16;
  return (wanted + page - 1) / page * page;
}

void release(const void* block, std::size_t capacity) noexcept {
  Bytes().deallocate(static_cast<char*>(const_cast<void*>(block)), capacity);
}

}  // namespace

BufferPool::~BufferPool() {
  for (const Block& block : free_) release(block.data, block.capacity);
  // Blocks still lent belong to arrays that outlive the pool, which its users rule out; they are
  // left alone rather than freed under those arrays.
}

void* BufferPool::take(std::size_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    // The smallest free block that fits, unless it is far larger than asked for.
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it)
      if (it->capacity >= bytes && (best == free_.end() || it->capacity < best->capacity)) best = it;
    if (best != free_.end() && best->capacity <= 2 * bytes + smallest) {
      Block block = *best;
      free_.erase(best);
      lent_.push_back(block);
      return block.data;
    }
  }
  const std::size_t capacity = capacityFor(bytes);
  void* data = Bytes().allocate(capacity);
  const std::lock_guard lock(mutex_);
  try {
    lent_.push_back({data, capacity, 0});
  } catch (...) {
    release(data, capacity);
    throw;
  }
  return data;
}

void BufferPool::give(void* data) noexcept {
  const std::lock_guard lock(mutex_);
  const auto it = std::find_if(lent_.begin(), lent_.end(), [&](const Block& b) { return b.data == data; });
  if (it == lent_.end()) return;  // not the pool's: cannot happen through LargeBufferAllocator
  Block block = *it;
  lent_.erase(it);
  block.idleSweeps = 0;
  try {
    free_.push_back(block);
  } catch (...) {
    release(block.data, block.capacity);
  }
}

void BufferPool::sweep() noexcept {
  const std::lock_guard lock(mutex_);
  std::erase_if(free_, [](Block& block) {
    if (++block.idleSweeps < 2) return false;
    release(block.data, block.capacity);
    return true;
  });
}

std::size_t BufferPool::bytesHeld() const {
  const std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const Block& block : free_) total += block.capacity;
  for (const Block& block : lent_) total += block.capacity;
  return total;
}

}  // namespace tarvelo::core::detail
