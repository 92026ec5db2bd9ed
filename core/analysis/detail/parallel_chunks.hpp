#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace tarvelo::core::detail {

/// Atoms per piece of work when a frame's atoms are shared between threads: a few thousand atoms
/// do not pay for a thread.
inline constexpr std::size_t atomsPerChunk = 8192;

/// Number of fixed-size chunks that cover count items.
inline std::size_t chunkCount(std::size_t count, std::size_t chunkSize) {
  return (count + chunkSize - 1) / chunkSize;
}

/// Runs parallel work with up to `threads` threads: in the arena it is called from when that one
/// has as many, since an arena of its own costs more than a small frame's chunk.
template <class Parallel>
void inArenaOf(int threads, Parallel&& parallel) {
  if (tbb::this_task_arena::max_concurrency() == threads) {
    parallel();
    return;
  }
  tbb::task_arena arena(threads);
  arena.execute(parallel);
}

/// Calls work(chunk, begin, end) for every chunk [k·chunkSize, (k + 1)·chunkSize) of [0, count),
/// on up to `threads` threads. The chunks do not depend on the thread count, so results merged in
/// chunk order are the same for any of them; a frame of one chunk never starts a thread.
template <class Work>
void forEachChunk(std::size_t count, std::size_t chunkSize, int threads, Work&& work) {
  const std::size_t chunks = chunkCount(count, chunkSize);
  auto run = [&](std::size_t k) { work(k, k * chunkSize, std::min(count, (k + 1) * chunkSize)); };
  if (threads <= 1 || chunks <= 1) {
    for (std::size_t k = 0; k < chunks; ++k) run(k);
    return;
  }
  inArenaOf(threads, [&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t k = r.begin(); k != r.end(); ++k) run(k);
                      });
  });
}

/// Replaces values[0, count) by their running sums (values[k] becomes values[0] + ... + values[k])
/// on up to `threads` threads: each chunk sums its own, then adds the sums of the chunks before it.
template <class T>
void runningSums(T* values, std::size_t count, int threads) {
  std::vector<T> before(chunkCount(count, atomsPerChunk));
  forEachChunk(count, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    T sum{};
    for (std::size_t k = begin; k < end; ++k) values[k] = sum += values[k];
    before[chunk] = sum;
  });
  T offset{};
  for (T& chunkSum : before) offset += std::exchange(chunkSum, offset);
  forEachChunk(count, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) values[k] += before[chunk];
  });
}

/// Lowers `value` to `candidate` when that is smaller; threads may lower one value together.
template <class T>
void lowerTo(T& value, T candidate) {
  std::atomic_ref<T> shared(value);
  T seen = shared.load(std::memory_order_relaxed);
  while (candidate < seen && !shared.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
  }
}

/// Sorts on up to `threads` threads; the order is the same for any of them as long as no two
/// elements are equivalent.
template <class Iterator, class Less>
void sortOn(int threads, Iterator begin, Iterator end, Less less) {
  if (threads <= 1 || static_cast<std::size_t>(end - begin) < 2 * atomsPerChunk) {
    std::sort(begin, end, less);
    return;
  }
  inArenaOf(threads, [&] { tbb::parallel_sort(begin, end, less); });
}

}  // namespace tarvelo::core::detail
