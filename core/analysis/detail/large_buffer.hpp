#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvelo::core::detail {

/// Allocator of the analyses' per-frame arrays. Blocks of 4 MiB or more are aligned to 2 MiB and
/// offered to the kernel as transparent huge pages: a frame of a million atoms then takes tens of
/// page faults instead of tens of thousands (each costs microseconds, more in a virtual machine),
/// and far fewer page-table misses. Smaller blocks come from operator new as usual.
template <class T>
struct LargeBufferAllocator {
  using value_type = T;

  static constexpr std::size_t hugePage = static_cast<std::size_t>(2) << 20;
  static constexpr std::size_t threshold = 2 * hugePage;

  LargeBufferAllocator() = default;
  template <class U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);  // vector keeps n within max_size()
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
    if (n * sizeof(T) < threshold)
      ::operator delete(block);
    else
      std::free(block);
  }

  /// Elements added by resize() are left uninitialised, as `new T` leaves them: the analyses
  /// fill their arrays anyway, and the kernel already hands out zeroed pages.
  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const LargeBufferAllocator<U>&) const noexcept {
    return true;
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
