#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace tarvelo::core::detail {

/// Blocks of the analyses' large arrays kept from one frame to the next: memory handed back to the
/// system after a frame costs a page fault per page when the next frame takes it again, which for
/// a frame of 10^5 atoms is as much as the rest of its analysis. A block comes back for any later
/// request it fits well; blocks that no frame took for two sweeps go back to the system, so the
/// pool holds about what one frame needs. Safe to use from several threads at once.
class BufferPool {
 public:
  /// Requests below this go to operator new as usual: the allocator serves them well.
  static constexpr std::size_t smallest = std::size_t{64} << 10;

  BufferPool() = default;
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;
  ~BufferPool();

  void* take(std::size_t bytes);
  void give(void* block) noexcept;
  /// Ends a frame: releases the blocks that lay unused since the sweep before.
  void sweep() noexcept;

  std::size_t bytesHeld() const;

 private:
  struct Block {
    void* data;
    std::size_t capacity;
    int idleSweeps;
  };

  mutable std::mutex mutex_;
  std::vector<Block> free_;
  std::vector<Block> lent_;
};

}  // namespace tarvelo::core::detail
