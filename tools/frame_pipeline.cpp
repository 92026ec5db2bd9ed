#include "frame_pipeline.hpp"

#include "analyzer_run.hpp"

#include "tarvelo/io/selected_frames.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelo::tools {
namespace {

/// Starts the threads the run will use, all at once, and lets them end. TBB starts its workers
/// later, some of them from other workers, where a failure can only abort the process: under a
/// limit on threads (ulimit -u, a container's pids) the run fails here instead, with a message.
void checkThreadsCanStart(int threads) {
  std::vector<std::thread> started;
  started.reserve(static_cast<std::size_t>(std::max(threads - 1, 0)));
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  const auto joinAll = [&] {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      release = true;
    }
    released.notify_all();
    for (std::thread& thread : started) thread.join();
  };
  try {
    for (int k = 1; k < threads; ++k)
      started.emplace_back([&] {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
      });
  } catch (const std::system_error& error) {
    joinAll();
    throw ThreadFailure("could not start " + std::to_string(threads) +
                        " threads: " + core::detail::systemReason(error.code().value()));
  }
  joinAll();
}

}  // namespace

StreamCounts streamFrames(core::TrajectoryFrames& source, const core::FrameRange& range, int threads,
                          const FrameAnalysis& analyse, const AnalysedFrameSink& sink,
                          std::vector<core::FramePosition> positions, bool withAtomIds) {
  checkThreadsCanStart(threads);
  const std::size_t liveFrames = 2 * static_cast<std::size_t>(threads > 0 ? threads : 1);
  // Frames leave the pipeline in order, so when frame k enters, frame k - liveFrames has left:
  // slot k % liveFrames is free, and its buffers are reused.
  std::vector<std::unique_ptr<AnalysedFrame>> slots(liveFrames);
  core::SelectedFrames selected = positions.empty() ? core::SelectedFrames(source, range)
                                                    : core::SelectedFrames(source, range, std::move(positions));

  const auto read = [&](tbb::flow_control& control) -> AnalysedFrame* {
    try {
      std::unique_ptr<AnalysedFrame>& slot = slots[selected.framesSelected() % liveFrames];
      if (!slot) slot = std::make_unique<AnalysedFrame>();
      if (selected.next(slot->frame, slot->index)) {
        slot->fractionRead = source.fractionRead();
        slot->cellCompletion = source.lastCellCompletion();
        slot->time = source.lastFrameTime();
        slot->cellOrigin = source.lastCellOrigin();
        if (withAtomIds) slot->atomIds = source.atomIds();
        return slot.get();
      }
    } catch (const InterpreterFailure&) {
      throw;  // ASE taking over a file needed the interpreter
    } catch (const std::bad_alloc&) {
      throw ReadFailure("out of memory");
    } catch (const std::exception& error) {
      throw ReadFailure(error.what());
    }
    control.stop();
    return nullptr;
  };
  const auto analyseFrame = [&](AnalysedFrame* frame) {
    try {
      analyse(*frame);
    } catch (const std::bad_alloc&) {
      throw AnalysisFailure(frame->index, "out of memory");
    } catch (const std::exception& error) {
      throw AnalysisFailure(frame->index, error.what());
    }
    return frame;
  };
  const auto deliver = [&](AnalysedFrame* frame) { sink(*frame); };

  // More threads than cores are allowed when asked for: TBB's default cap would only warn.
  const tbb::global_control allowed(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads > 0 ? threads : 1));
  tbb::task_arena arena(threads > 0 ? threads : 1);
  arena.execute([&] {
    tbb::parallel_pipeline(
        liveFrames,
        tbb::make_filter<void, AnalysedFrame*>(tbb::filter_mode::serial_in_order, read) &
            tbb::make_filter<AnalysedFrame*, AnalysedFrame*>(tbb::filter_mode::parallel, analyseFrame) &
            tbb::make_filter<AnalysedFrame*, void>(tbb::filter_mode::serial_in_order, deliver));
  });
  return StreamCounts{selected.framesSeen(), selected.framesSelected()};
}

}  // namespace tarvelo::tools
