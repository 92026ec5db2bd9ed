#include "tarvelo/session/analysis_session.hpp"

#include "tarvelo/analysis/analysis_workspace.hpp"
#include "tarvelo/analysis/detail/ring_analysis.hpp"
#include "tarvelo/analysis/detail/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/detail/ring_statistics.hpp"
#include "tarvelo/io/detail/atom_style_hint.hpp"
#include "tarvelo/io/detail/lammps_notes.hpp"
#include "tarvelo/io/input_ends_inside_frame.hpp"
#include "tarvelo/io/selected_frames.hpp"
#include "tarvelo/session/detail/frame_pipeline.hpp"
#include "tarvelo/session/detail/frame_warnings.hpp"

#include <sys/stat.h>

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace tarvelo::core {
namespace {

/// Frames at least this large get every thread of the session to themselves: frames in flight
/// keep the threads busy otherwise, and a frame analysed on several threads costs more (its own
/// thread arena each time) than it gains on small frames.
constexpr std::size_t largeFrame = 100000;

/// The reader's message without the traceback of Python source lines that pybind11 appends to an
/// error of the embedded interpreter: ASE's own error text is what tells the user what is wrong.
std::string withoutTraceback(std::string message) {
  const std::size_t traceback = message.find("\n\nAt:\n");
  if (traceback != std::string::npos) message.erase(traceback);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

/// The file's size and modification time, for a piece start; zeros when it cannot be looked at.
std::pair<std::uint64_t, std::int64_t> fileStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {0, 0};
  return {static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

/// Ends the frames a consumer of next() has left: thrown by the sink to stop the pipeline.
struct Abandoned {};

}  // namespace

struct AnalysisSession::State {
  SessionRequest request;
  SessionSteps steps;
  int threads = 1;
  std::unique_ptr<TrajectoryFrames> source;
  FrameRange range;
  std::optional<std::size_t> frameCount;
  std::vector<FramePosition> positions;  ///< of every frame, when counted by a reader that seeks
  bool randomAccess = false;
  std::optional<SelectedFrames> selected;
  bool singleFrame = false;  ///< the selection is one frame at most: it gets every thread
  bool started = false;

  // Kept by the delivery, one frame at a time.
  bool saidCompleted = false;
  bool saidIgnored = false;
  bool noted = false;  ///< the reader's note is said
  std::size_t typeFrames = 0;  ///< frames that hold only the first elements
  std::size_t firstTypeFrame = 0;
  std::exception_ptr readError;  ///< thrown once the frames read before it are delivered
  /// A frame whose building met what only ASE reads, due in file order: the frames stop there.
  struct HandOver {
    std::size_t frame;           ///< its index in the file
    std::size_t selectedBefore;  ///< frames of the selection before it
    std::exception_ptr feature;  ///< the UnsupportedFeature met
  };
  std::optional<HandOver> handOver;  ///< set by the delivery
  std::atomic<bool> handingOver{false};  ///< the same, for the reading

  // next(): the frames are analysed ahead on a thread of the session's own.
  std::thread producer;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<SessionFrame> ready;
  bool finished = false;
  bool abandoned = false;
  std::exception_ptr failure;

  /// The reader's error as the session throws it; an interpreter that could not start stays itself.
  std::exception_ptr readFailure(const std::exception& error) const {
    return readFailure(error, source ? source->format() : std::string(), source ? source->position() : 0);
  }
  /// The same for frame `frameIndex`, read as `format`.
  std::exception_ptr readFailure(const std::exception& error, const std::string& format, std::size_t frameIndex) const {
    if (dynamic_cast<const InterpreterFailure*>(&error) != nullptr) return std::current_exception();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
      return std::make_exception_ptr(FrameReadError(ErrorKind::Other, "out of memory"));
    // The frames before the one the file ends in are whole: a file still being written.
    if (dynamic_cast<const InputEndsInsideFrame*>(&error) != nullptr && frameIndex > 0)
      return std::make_exception_ptr(InputEndsError(frameIndex, withoutTraceback(error.what())));
    return std::make_exception_ptr(FrameReadError(
        errorKindOf(error), detail::withAtomStyleHint(withoutTraceback(error.what()), format,
                                                      !request.trajectory.options.atomStyle.empty(),
                                                      request.names.atomStyle)));
  }

  template <class Read>
  decltype(auto) reading(Read&& read) {
    try {
      return read();
    } catch (const std::exception& error) {
      std::rethrow_exception(readFailure(error));
    }
  }

  std::unique_ptr<TrajectoryFrames> open() {
    return reading([&] { return steps.openTrajectory(request.path, request.trajectory); });
  }

  /// Refuses a file that cannot be read twice, for a selection counted from its end.
  void requireRegularFile() const {
    // A pipe cannot be read a second time.
    std::error_code ignored;
    const auto type = std::filesystem::status(request.path, ignored).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
      throw RequestError(request.names.index + " " + request.selection.text +
                           " counts from the end of the file, so the file is read twice, and it is not a "
                           "regular file (a pipe or a device); select frames from the start instead.");
  }

  void openSelection() {
    if (request.start) {
      openPiece();
      return;
    }
    if (needsFrameCount(request.selection)) {
      requireRegularFile();
      source = open();
      // A reader that can come back to its frames counts them in one pass and then jumps to
      // those selected; any other reads the file again.
      FrameIndex index = reading([&] { return indexFrames(*source); });
      frameCount = index.count;
      if (index.positions.size() == index.count) {
        positions = std::move(index.positions);
        randomAccess = true;
      } else {
        source = open();
      }
    } else {
      source = open();
    }
    range = resolveFrameSelection(request.selection, frameCount.value_or(0));
    if (randomAccess)
      selected.emplace(*source, range, positions);
    else
      selected.emplace(*source, range);
  }

  void openPiece() {
    const PieceStart& start = *request.start;
    if (needsFrameCount(request.selection))
      throw RequestError("A piece of a file is selected from its start, not by " + request.selection.text +
                                  ".");
    range = resolveFrameSelection(request.selection, 0);
    if (start.position.frame > range.first)
      throw RequestError("A piece of a file cannot start at frame " + std::to_string(start.position.frame) +
                                  " after the first frame it selects, " + std::to_string(range.first) + ".");
    if (fileStamp(request.path) != std::pair{start.fileSize, start.modified})
      throw FrameReadError(ErrorKind::File, "The file '" + request.path +
                           "' changed since its frames were counted; count them again to split it.");
    source = open();
    if (!source->framePosition()) {
      // Only a reader that seeks gives piece starts: read from the start rather than guess.
      selected.emplace(*source, range);
      return;
    }
    reading([&] { source->seekFrame(start.position); });
    selected.emplace(*source, range, start.position.frame);
  }

  // Frames are cut from the file here, one at a time, and built where they are analysed: a text
  // frame's numbers are parsed on the thread that analyses it.
  bool readFrame(detail::PipelineSlot& slot) {
    if (readError || handingOver.load(std::memory_order_relaxed) || abandonedNow()) return false;
    SessionFrame& frame = slot.frame;
    try {
      slot.selectedBefore = selected->framesSelected();
      slot.cut = selected->cut(frame.index);
      if (!slot.cut) return false;
    } catch (const std::exception& error) {
      readError = readFailure(error);
      return false;
    }
    frame.fractionRead = source->fractionRead();
    slot.format = source->format();
    // Asked here, with the reader: it may hand the file over to ASE as it reads on.
    slot.note = source->note();
    slot.typeNumbersPossible = request.trajectory.options.typeElements.empty() &&
                               source->format().starts_with("lammps") && slot.note.empty();
    return true;
  }

  void analyseFrame(detail::PipelineSlot& slot, const SessionFrameStep& prepare) {
    SessionFrame& frame = slot.frame;
    slot.failure = nullptr;
    slot.unsupported = nullptr;
    try {
      slot.cut->build(frame.frame);
      frame.time = slot.cut->time();
      frame.cellOrigin = slot.cut->cellOrigin();
      if (request.atomIds) frame.atomIds = slot.cut->atomIds();
      slot.cut.reset();
    } catch (const UnsupportedFeature&) {
      slot.unsupported = std::current_exception();
      return;
    } catch (const std::exception& error) {
      slot.failure = readFailure(error, slot.format, frame.index);
      return;
    }
    try {
      frame.cellCompletion = completeFlatCell(frame.frame);
      const bool ownThreads = singleFrame || frame.frame.atoms.size() >= largeFrame;
      AnalysisOptions options = request.analysis;
      options.threads = ownThreads ? threads : 1;
      frame.texts.clear();
      steps.analyzeFrame(frame, options, request.perAtom, request.ringSizes);
      if (prepare) prepare(frame);
    } catch (const std::bad_alloc&) {
      slot.failure = std::make_exception_ptr(FrameAnalysisError(frame.index, "out of memory"));
    } catch (const std::exception& error) {
      slot.failure = std::make_exception_ptr(FrameAnalysisError(frame.index, error.what()));
    }
  }

  /// Completes the frame for delivery in file order; false for a frame not to deliver: ASE reads
  /// on from it, or from one before it.
  bool completeFrame(detail::PipelineSlot& slot) {
    if (handOver) return false;
    if (slot.unsupported) {
      handOver = HandOver{slot.frame.index, slot.selectedBefore, slot.unsupported};
      handingOver.store(true, std::memory_order_relaxed);
      return false;
    }
    if (slot.failure) std::rethrow_exception(slot.failure);
    SessionFrame& frame = slot.frame;
    frame.summary = summarizeFrame(frame.report, frame.index, frame.frame.atoms.size());
    if (request.ringSizes > 0) {
      frame.summary.ringSizeCounts = frame.rings.counts;
      frame.summary.defectCounts.assign(frame.defects.counts.begin(), frame.defects.counts.end());
    }
    frame.summary.timestep = frame.time.timestep;
    frame.summary.time = frame.time.time;

    frame.warnings.clear();
    if (!slot.note.empty() && !std::exchange(noted, true))
      for (std::size_t at = 0; at <= slot.note.size();) {
        const std::size_t end = std::min(slot.note.find('\n', at), slot.note.size());
        std::string line = slot.note.substr(at, end - at);
        const SessionWarningKind kind = line.starts_with(detail::elementsFromMassesNote)
                                            ? SessionWarningKind::ElementsFromMasses
                                            : SessionWarningKind::ReaderNote;
        frame.warnings.push_back({kind, frame.index, 1, std::move(line)});
        at = end + 1;
      }
    if (frame.cellCompletion != FlatCellCompletion::None) {
      const bool completed = frame.cellCompletion == FlatCellCompletion::Completed;
      if (!std::exchange(completed ? saidCompleted : saidIgnored, true))
        frame.warnings.push_back({completed ? SessionWarningKind::CellCompleted
                                            : SessionWarningKind::PeriodicityIgnored,
                                  frame.index, 1, {}});
    }
    if (slot.typeNumbersPossible && detail::holdsOnlyTypeNumbers(frame.frame)) {
      if (typeFrames++ == 0) firstTypeFrame = frame.index;
    } else if (const std::optional<SessionWarningKind> empty = detail::emptyFrameWarning(frame.frame)) {
      frame.warnings.push_back({*empty, frame.index, 1, {}});
    }
    return true;
  }

  bool abandonedNow() {
    if (!producer.joinable()) return false;
    const std::lock_guard lock(mutex);
    return abandoned;
  }

  void produce() {
    try {
      runFrames(nullptr, [&](SessionFrame& frame) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return abandoned || ready.size() < static_cast<std::size_t>(threads); });
        if (abandoned) throw Abandoned{};
        ready.push_back(std::move(frame));
        changed.notify_all();
      });
    } catch (const Abandoned&) {
    } catch (...) {
      const std::lock_guard lock(mutex);
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }

  void runFrames(const SessionFrameStep& prepare, const SessionFrameStep& deliver) {
    if (std::exchange(started, true))
      throw std::logic_error("The frames of a session are analysed once; open another session to read them again.");
    detail::checkThreadsCanStart(threads);
    detail::PipelineStages stages;
    stages.read = [&](detail::PipelineSlot& slot) { return readFrame(slot); };
    stages.analyse = [&](detail::PipelineSlot& slot) { analyseFrame(slot, prepare); };
    stages.deliver = [&](detail::PipelineSlot& slot) {
      if (completeFrame(slot)) deliver(slot.frame);
    };
    for (;;) {
      detail::runFramePipeline(threads, stages);
      if (!handOver) break;
      // Frames after the one handed over were read ahead by the built-in reader: ASE reads them
      // again, from that frame on, and what the built-in reader met after it does not count.
      const HandOver at = *std::exchange(handOver, std::nullopt);
      handingOver.store(false, std::memory_order_relaxed);
      readError = nullptr;
      try {
        std::rethrow_exception(at.feature);
      } catch (const UnsupportedFeature& feature) {
        reading([&] { source->handOverAt(at.frame, feature); });
      }
      selected->rewind(at.frame, at.selectedBefore);
    }
    if (readError) std::rethrow_exception(readError);
  }
};

SessionSteps librarySessionSteps(AseFrameOpener ase) {
  SessionSteps steps;
  steps.openTrajectory = [ase = std::move(ase)](const std::string& path, const TrajectoryRequest& request) {
    return openTrajectory(path, request, ase);
  };
  // Each thread that analyses frames keeps a workspace from one of its frames to the next.
  auto workspaces = std::make_shared<tbb::enumerable_thread_specific<AnalysisWorkspace>>();
  steps.analyzeFrame = [workspaces](SessionFrame& frame, const AnalysisOptions& options, bool perAtom,
                                    int ringSizes) {
    const Structure& structure = frame.frame;
    detail::NetworkVisitor alsoOnNetwork;
    if (ringSizes > 0) {
      if (structure.atoms.empty())
        frame.rings = findShortestPathRings(structure, ringSizes, options);
      else
        alsoOnNetwork = [&](const detail::BondNetwork& network) {
          frame.rings = detail::shortestPathRingsOf(network, structure.atoms.size(), ringSizes, options.threads);
        };
    }
    frame.atoms = {};
    frame.report = detail::analyzeRingPercolation(structure, options, perAtom ? &frame.atoms : nullptr,
                                                  &detail::poolOf(workspaces->local()), alsoOnNetwork);
    if (perAtom) detail::fillRingPercolationAtoms(structure, frame.report, frame.atoms);
    frame.defects = ringSizes > 0 ? findRingDefects(frame.rings) : RingDefects{};
    frame.defectAtoms.clear();
    if (perAtom && ringSizes > 0) frame.defectAtoms = ringDefectAtoms(frame.defects, frame.rings, structure.atoms.size());
  };
  return steps;
}

AnalysisSession::AnalysisSession(SessionRequest request, SessionSteps steps) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (request.threads < 0 || request.threads > maxAnalysisThreads)
    throw RequestError("The number of threads must be from 1 to " + std::to_string(maxAnalysisThreads) +
                                ", or 0 for one per core, not " + std::to_string(request.threads) + ".");
  if (request.ringSizes != 0 && (request.ringSizes < 3 || request.ringSizes > maximumRingSize))
    throw RequestError("The largest ring size must be between 3 and " + std::to_string(maximumRingSize) +
                                ", not " + std::to_string(request.ringSizes) + ".");
  s.threads = request.threads > 0
                  ? request.threads
                  : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, maxAnalysisThreads);
  s.request = std::move(request);
  s.steps = std::move(steps);
  s.openSelection();
  s.singleFrame = s.source->reader() == TrajectoryReader::Pdbx ||
                  (s.range.stop != SIZE_MAX && s.range.stop - s.range.first <= 1);
}

AnalysisSession::~AnalysisSession() {
  State& s = *state_;
  if (!s.producer.joinable()) return;
  {
    const std::lock_guard lock(s.mutex);
    s.abandoned = true;
  }
  s.changed.notify_all();
  s.producer.join();
}

void AnalysisSession::run(const SessionFrameStep& prepare, const SessionFrameStep& deliver) {
  state_->runFrames(prepare, deliver);
}

bool AnalysisSession::next(SessionFrame& frame) {
  State& s = *state_;
  if (!s.producer.joinable()) {
    if (s.started) return false;
    s.producer = std::thread([&s] { s.produce(); });
  }
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return !s.ready.empty() || s.finished; });
  if (!s.ready.empty()) {
    frame = std::move(s.ready.front());
    s.ready.pop_front();
    s.changed.notify_all();
    return true;
  }
  if (s.failure) std::rethrow_exception(std::exchange(s.failure, nullptr));
  return false;
}

const std::string& AnalysisSession::path() const { return state_->request.path; }
TrajectoryReader AnalysisSession::reader() const { return state_->source->reader(); }
const std::string& AnalysisSession::format() const { return state_->source->format(); }
bool AnalysisSession::randomAccess() const { return state_->randomAccess; }
bool AnalysisSession::seekable() const { return state_->source->framePosition().has_value(); }
int AnalysisSession::threads() const { return state_->threads; }

std::optional<std::size_t> AnalysisSession::frameCount() const {
  if (state_->frameCount) return state_->frameCount;
  if (state_->selected->fileEnded()) return state_->selected->framesSeen();
  return std::nullopt;
}

std::size_t AnalysisSession::countFrames() {
  State& s = *state_;
  if (const std::optional<std::size_t> known = frameCount()) return *known;
  s.requireRegularFile();
  const std::unique_ptr<TrajectoryFrames> counter = s.open();
  return s.reading([&] { return core::countFrames(*counter); });
}

const std::vector<FramePosition>& AnalysisSession::framePositions() const { return state_->positions; }

PieceStart AnalysisSession::pieceStart(std::size_t frame) const {
  PieceStart start;
  start.position = state_->positions.at(frame);
  std::tie(start.fileSize, start.modified) = fileStamp(state_->request.path);
  return start;
}

std::size_t AnalysisSession::framesSeen() const { return state_->selected->framesSeen(); }
std::size_t AnalysisSession::framesSelected() const { return state_->selected->framesSelected(); }
std::string AnalysisSession::note() const { return state_->source->note(); }

std::string inputEndsWarning(const std::string& path, const InputEndsError& error) {
  std::string reason = error.what();
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return "'" + path + "' ends inside frame " + std::to_string(error.frame) +
         ", which is left out: the report covers the frames before it, and the file may still be being written (" +
         reason + ")";
}

std::vector<SessionWarning> AnalysisSession::endWarnings() const {
  const State& s = *state_;
  std::vector<SessionWarning> warnings;
  if (s.typeFrames > 0) warnings.push_back({SessionWarningKind::TypeNumbers, s.firstTypeFrame, s.typeFrames, {}});
  if (const std::string& end = s.source->endWarning(); !end.empty())
    warnings.push_back({SessionWarningKind::ReaderEnd, 0, 1, end});
  if (const auto& given = s.source->periodicityOverride())
    warnings.push_back({SessionWarningKind::PeriodicityGiven, given->frame, 1,
                        periodicityOverrideWarning(*given, s.request.path, s.request.names.pbc)});
  return warnings;
}

}  // namespace tarvelo::core
