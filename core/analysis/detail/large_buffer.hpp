#pragma once

#include "tarvelo/analysis/detail/buffer_pool.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvelo::core::detail {

/// Allocator of the analyses' per-frame arrays. Blocks of 4 MiB or more are aligned to 2 MiB and
/// offered to the kernel as transparent huge pages: a frame of a million atoms then takes tens of
/// page faults instead of tens of thousands (each costs microseconds, more in a virtual machine),
/// and far fewer page-table misses. Smaller blocks come from operator new as usual. With a pool,
/// all but small blocks come from the pool and go back to it.
template <class T>
struct LargeBufferAllocator {
  using value_type = T;
  // An array moved or swapped keeps the pool its blocks came from.
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  static constexpr std::size_t hugePage = static_cast<std::size_t>(2) << 20;
  static constexpr std::size_t threshold = 2 * hugePage;

  BufferPool* pool = nullptr;

  LargeBufferAllocator() = default;
  /// Implicit, so that an array is made on a pool as LargeBuffer<T>(n, pool).
  LargeBufferAllocator(BufferPool* from) noexcept : pool(from) {}
  template <class U>
  LargeBufferAllocator(const LargeBufferAllocator<U>& other) noexcept : pool(other.pool) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);  // vector keeps n within max_size()
    if (pool != nullptr && bytes >= BufferPool::smallest) return static_cast<T*>(pool->take(bytes));
    if (bytes < threshold) return static_cast<T*>(::operator new(bytes));
    if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) - hugePage) throw std::bad_alloc();
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* block = std::aligned_alloc(hugePage, rounded);
    if (block == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(block, rounded, MADV_HUGEPAGE);  // only advice: without huge pages all still works
#endif
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t n) noexcept {
    if (pool != nullptr && n * sizeof(T) >= BufferPool::smallest)
      pool->give(block);
    else if (n * sizeof(T) < threshold)
      ::operator delete(block);
    else
      std::free(block);
  }

  /// Elements added by resize() are left uninitialised, as `new T` leaves them: the analyses
  /// fill their arrays anyway, and the kernel already hands out zeroed pages. Plain records whose
  /// members have defaults (Vec3, an edge, a forest node) are left alone too: they come into being
  /// in the allocated storage as the bytes of the record, and a serial pass that writes the
  /// defaults would only be overwritten by the threads that fill the array.
  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>))
      ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const LargeBufferAllocator<U>& other) const noexcept {
    return pool == other.pool;
  }
};

template <class T>
using LargeBuffer = std::vector<T, LargeBufferAllocator<T>>;

/// Offers the whole huge pages within [data, data + bytes) to the kernel, as LargeBufferAllocator
/// does its blocks, for an array that has to be a plain std::vector; the pages must not have been
/// touched yet. Only advice: without huge pages all still works.
inline void adviseHugePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t hugePage = LargeBufferAllocator<char>::hugePage;
  if (bytes < LargeBufferAllocator<char>::threshold) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) / hugePage * hugePage;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / hugePage * hugePage;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace tarvelo::core::detail
