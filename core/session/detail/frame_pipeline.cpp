/*
 * Runs a caller's read, analyse and deliver stages as a TBB pipeline over a small ring of reusable
 * slots. Reading and delivering are serial and in order, while analysis runs in parallel between
 * them. A separate check starts plain threads beforehand, so a thread limit surfaces as an
 * exception.
 */
#include "tarvelo/session/detail/frame_pipeline.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelo::core::detail {

void checkThreadsCanStart(int threads) {
  std::vector<std::thread> started;
  started.reserve(static_cast<std::size_t>(std::max(threads - 1, 0)));
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  // Sets the flag under the mutex, so a thread between testing it and going to sleep cannot miss
  // the wake-up.
  const auto joinAll = [&] {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      release = true;
    }
    released.notify_all();
    for (std::thread& thread : started) thread.join();
  };
  try {
    // Counts from 1 because the calling thread is one of the threads: for 4, three are started.
    // Each blocks until released, so all exist at the same time.
    for (int k = 1; k < threads; ++k)
      started.emplace_back([&] {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
      });
  } catch (const std::system_error& error) {
    // Destroying a joinable std::thread terminates the process, so those already started are
    // joined before the throw.
    joinAll();
    throw ThreadStartError("could not start " + std::to_string(threads) +
                           " threads: " + systemReason(error.code().value()));
  }
  joinAll();
}

void runFramePipeline(int threads, const PipelineStages& stages) {
  const int workers = threads > 0 ? threads : 1;
  const std::size_t liveFrames = 2 * static_cast<std::size_t>(workers);
  // Frames leave the pipeline in order, so when frame k enters, frame k - liveFrames has left:
  // slot k % liveFrames is free, and its buffers are reused.
  std::vector<std::unique_ptr<PipelineSlot>> slots(liveFrames);
  std::size_t entered = 0;

  const auto read = [&](tbb::flow_control& control) -> PipelineSlot* {
    // With 4 workers there are 8 slots, so frame 8 takes slot 0 again, after frame 0 is delivered.
    std::unique_ptr<PipelineSlot>& slot = slots[entered % liveFrames];
    if (!slot) slot = std::make_unique<PipelineSlot>();
    if (!stages.read(*slot)) {
      control.stop();
      return nullptr;
    }
    ++entered;
    return slot.get();
  };
  const auto analyse = [&](PipelineSlot* frame) {
    stages.analyse(*frame);
    return frame;
  };
  const auto deliver = [&](PipelineSlot* frame) { stages.deliver(*frame); };

  // More threads than cores are allowed when asked for: TBB's default cap would only warn.
  const tbb::global_control allowed(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(workers));
  // The calling thread takes one of the arena's places.
  tbb::task_arena arena(workers);
  arena.execute([&] {
    tbb::parallel_pipeline(
        liveFrames,
        tbb::make_filter<void, PipelineSlot*>(tbb::filter_mode::serial_in_order, read) &
            tbb::make_filter<PipelineSlot*, PipelineSlot*>(tbb::filter_mode::parallel, analyse) &
            tbb::make_filter<PipelineSlot*, void>(tbb::filter_mode::serial_in_order, deliver));
  });
}

}  // namespace tarvelo::core::detail
