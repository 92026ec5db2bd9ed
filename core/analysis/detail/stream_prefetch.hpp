#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvelo::core::detail {

/// How far ahead a pass that reads an array in order asks for it, in bytes.
inline constexpr std::size_t streamAheadBytes = 2048;

/// Asks for the memory streamAheadBytes past element k of an array that a pass reads in order.
/// On a frame too large for the caches the hardware alone does not fetch far enough ahead to hide
/// memory behind a few nanoseconds of work per atom; the pass then costs its work plus its memory,
/// instead of the larger of the two. Past the end of the array the request is simply dropped, so
/// it goes without a bounds check (the address is formed as an integer, not as a pointer).
template <class T>
inline void prefetchAhead(const T* data, std::size_t k) {
  __builtin_prefetch(
      reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(data + k) + streamAheadBytes));
}

}  // namespace tarvelo::core::detail
