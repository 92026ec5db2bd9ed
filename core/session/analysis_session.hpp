#pragma once

// One trajectory file's analysis, as every front end runs it: the file opened through
// openTrajectory, the frames of a selection read in file order (jumped to where the reader can),
// each frame analysed once, on one bond network, on a pool of threads, and handed on in file
// order with its summary complete and its warnings as records. The analyzer and the Python
// module are front ends of this class: they say what to read and render what comes back.
//
//   core::SessionRequest request;
//   request.path = "run.lammpstrj";
//   request.selection = core::parseFrameSelection("::10");
//   core::AnalysisSession session(request, core::librarySessionSteps(nullptr));
//   core::SessionFrame frame;
//   while (session.next(frame)) use(frame.summary);

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/frame_summary.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_defects.hpp"
#include "tarvelo/analysis/ring_percolation_report.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/session/session_warning.hpp"
#include "tarvelo/structure/errors.hpp"
#include "tarvelo/structure/flat_cell.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::core {

/// The interpreter that an AseFrameOpener needs could not start; a session passes it on as it is.
struct TARVELO_CORE_EXPORT InterpreterFailure : Error {
  /// The interpreter's failure to start, said by `message`.
  explicit InterpreterFailure(const std::string& message) : Error(ErrorKind::Other, message) {}
};

/// The file could not be opened or read; the message is the reader's, the kind that of the
/// reader's error (a file that cannot be read, a format error, ...).
struct TARVELO_CORE_EXPORT FrameReadError : Error {
  /// The reader's failure, of the reader's `kind`, said by `message`.
  FrameReadError(ErrorKind kind, const std::string& message) : Error(kind, message) {}
};

/// The file ends inside frame `frame`, and the frames before it are whole: a run may still be
/// writing it. Thrown once the selected frames before it are delivered; the message is the reader's.
struct TARVELO_CORE_EXPORT InputEndsError : FrameReadError {
  /// The file's end inside frame `frameIndex`, said by the reader's `message`.
  InputEndsError(std::size_t frameIndex, const std::string& message)
      : FrameReadError(ErrorKind::Format, message), frame(frameIndex) {}
  std::size_t frame;  ///< index in the file of the frame the file ends in
};

/// What the front ends say of an InputEndsError of `path`, one sentence without its end: where
/// the file ends, that the report covers the frames before, and the reader's message.
TARVELO_CORE_EXPORT std::string inputEndsWarning(const std::string& path, const InputEndsError& error);

/// The request cannot be served: a number out of range, a piece start that does not fit its
/// selection, or a selection counted from the end of a file that cannot be read twice.
struct TARVELO_CORE_EXPORT RequestError : UsageError {
  /// The request's fault, said by `message`.
  explicit RequestError(const std::string& message) : UsageError(message) {}
};

/// The threads of the session could not be started; the message says how many and why.
struct TARVELO_CORE_EXPORT ThreadStartError : Error {
  /// Why the threads could not start, said by `message`.
  explicit ThreadStartError(const std::string& message) : Error(ErrorKind::Other, message) {}
};

/// The analysis of one frame failed.
struct TARVELO_CORE_EXPORT FrameAnalysisError : AnalysisError {
  /// The failure of frame `frameIndex` (of the file), with the analysis's message.
  FrameAnalysisError(std::size_t frameIndex, const std::string& message)
      : AnalysisError(message), frame(frameIndex) {}
  std::size_t frame;  ///< index of the frame in the file
};

/// How the front end names what the user gives, for the messages that say what to give.
struct OptionNames {
  std::string index = "--index";            ///< put before a selection's text
  std::string atomStyle = "--atom-style";   ///< how to give a LAMMPS data file's atom style
  std::string pbc = "--pbc";                ///< how the periodicity of every frame is given
};

/// Where a piece of a file begins: a frame position from an earlier session's framePositions(),
/// with the size and modification time the file had then, so that a file changed since is
/// refused instead of read from the wrong place.
struct PieceStart {
  FramePosition position;      ///< where the piece's first frame begins
  std::uint64_t fileSize = 0;  ///< bytes
  std::int64_t modified = 0;  ///< nanoseconds since the epoch
};

/// What a session reads and works out.
struct SessionRequest {
  std::string path;              ///< the file, as the user named it
  TrajectoryRequest trajectory;  ///< format, element map, atom style, topology
  FrameSelection selection;      ///< the frames to analyse, as parseFrameSelection gives them
  int threads = 0;               ///< threads the frames are analysed on; 0 = one per core
  /// What each frame's analysis reports besides the rings (intact rule, bond cut-offs, chemistry
  /// census); its threads are the session's to set.
  AnalysisOptions analysis;
  int ringSizes = 0;             ///< 3..maximumRingSize: shortest-path rings of sizes 3..ringSizes; 0 = none
  bool perAtom = false;          ///< also the per-atom view of each frame (SessionFrame::atoms)
  bool atomIds = false;          ///< also the file's atom ids of each frame, at the cost of a copy per frame
  /// Reading begins at this frame, which must be the first of the selection: a piece of a file
  /// split between tasks starts where it begins instead of passing over the frames before it.
  std::optional<PieceStart> start;
  OptionNames names;             ///< the front end's names, for messages
};

/// One analysed frame, as a session hands it on. A new per-frame output is a member here (or in
/// FrameSummary, when the reports print it), filled by the session's analysis of the frame.
struct SessionFrame {
  std::size_t index = 0;  ///< index of the frame in its file
  Structure frame;        ///< as read, its flat cell completed
  FlatCellCompletion cellCompletion = FlatCellCompletion::None;  ///< done to the frame's cell
  FrameTime time;              ///< the frame's timestep and time, as far as its file gives them
  std::optional<CellOrigin> cellOrigin;  ///< where the file places the frame's cell; empty when it does not
  std::vector<std::int64_t> atomIds;     ///< the file's atom ids, when SessionRequest::atomIds; empty where it has none
  double fractionRead = -1.0;  ///< the file's share read once this frame was read; negative = unknown
  RingPercolationReport report;  ///< the frame's ring analysis
  RingPercolationAtoms atoms;  ///< when SessionRequest::perAtom
  RingStatistics rings;        ///< when SessionRequest::ringSizes > 0
  RingDefects defects;         ///< the defects of the rings, when SessionRequest::ringSizes > 0
  std::vector<std::uint8_t> defectAtoms;  ///< per atom its defect's kind code (0 none), when perAtom and ringSizes > 0
  FrameSummary summary;        ///< the report's numbers, with ring size and defect counts, timestep and time
  std::vector<SessionWarning> warnings;  ///< about this frame, in the order to say them
  std::vector<std::string> texts;        ///< what the front end's preparation made of the frame
};

/// The calls a session makes into the library, replaceable so that a front end can be tested
/// with a file and an analysis of its own.
struct SessionSteps {
  /// Opens a file's frames (openTrajectory, with the front end's ASE); called again to count
  /// the frames of a selection counted from the end of a reader that cannot come back.
  std::function<std::unique_ptr<TrajectoryFrames>(const std::string& path, const TrajectoryRequest& request)>
      openTrajectory;
  /// Fills frame.report, frame.atoms when perAtom and frame.rings and frame.defects when
  /// ringSizes > 0 (frame.defectAtoms when both), from one bond search; called on several threads
  /// at once.
  std::function<void(SessionFrame& frame, const AnalysisOptions& options, bool perAtom, int ringSizes)>
      analyzeFrame;
};

/// The library's own steps: openTrajectory with `ase` (empty: files only ASE reads are refused),
/// and the ring percolation analysis, each thread keeping its workspace from frame to frame.
TARVELO_CORE_EXPORT SessionSteps librarySessionSteps(AseFrameOpener ase);

/// What the front end does with each frame: `prepare` runs on the analysis threads beside the
/// analysis (the frame is complete but for its summary and warnings), `deliver` on one thread
/// at a time, in file order.
using SessionFrameStep = std::function<void(SessionFrame& frame)>;

/// The analysis of one file. The constructor opens it and settles the selection (counting the
/// frames, in one pass that builds none, when the selection counts from the end); the frames are
/// then analysed either by run() or one at a time by next(), once.
class TARVELO_CORE_EXPORT AnalysisSession {
 public:
  /// Throws FrameReadError (the file cannot be opened or counted), RequestError and
  /// InterpreterFailure.
  AnalysisSession(SessionRequest request, SessionSteps steps);
  ~AnalysisSession();
  AnalysisSession(const AnalysisSession&) = delete;
  AnalysisSession& operator=(const AnalysisSession&) = delete;

  /// Analyses the selected frames: at most about two frames per thread are held at once. Throws
  /// ThreadStartError before any frame is read, FrameReadError once the frames before the one
  /// that could not be read are delivered, FrameAnalysisError likewise, and what the steps
  /// throw; `deliver`'s own exceptions pass on unchanged.
  void run(const SessionFrameStep& prepare, const SessionFrameStep& deliver);

  /// The next analysed frame, in file order; false once the selection is done. The frames are
  /// analysed ahead, on the session's threads, from the first call on; errors are thrown as
  /// run() throws them, when the frame they concern is due.
  bool next(SessionFrame& frame);

  /// The file, as the request named it.
  const std::string& path() const;
  /// Which reader reads the file now (see TrajectoryFrames::reader).
  TrajectoryReader reader() const;
  /// The format the frames are read as (see TrajectoryFrames::format).
  const std::string& format() const;
  /// The selected frames are jumped to, their positions known from counting the file.
  bool randomAccess() const;
  /// The reader can come back to the frames it passed: a count of the file notes where each begins.
  bool seekable() const;
  /// The threads the frames are analysed on.
  int threads() const;
  /// The frames of the file, when known: counted for the selection, or read to the end.
  std::optional<std::size_t> frameCount() const;
  /// The frames of the file: frameCount(), or counted by reading the file again. Throws
  /// RequestError when the file is not a regular file and FrameReadError when it cannot be read.
  std::size_t countFrames();
  /// Where each frame of the file begins, when counted by a reader that can come back; else empty.
  const std::vector<FramePosition>& framePositions() const;
  /// The piece start of frame k of framePositions(), for a session of the same file. Throws
  /// std::out_of_range for a frame framePositions() does not hold.
  PieceStart pieceStart(std::size_t frame) const;
  std::size_t framesSeen() const;      ///< frames read or passed over so far
  std::size_t framesSelected() const;  ///< frames of the selection handed on so far
  /// What the reader assumed that the file does not say (see FrameSource::note); empty when nothing.
  std::string note() const;
  /// The warnings about the whole file, once its frames are done, in the order to say them:
  /// TypeNumbers, ReaderEnd, PeriodicityGiven, each when it applies. (The reader's notes, ElementsFromMasses and
  /// ReaderNote, come with the first frame read once the reader has them, one a sentence.)
  std::vector<SessionWarning> endWarnings() const;

 private:
  // Hidden, so that a shared library exports none of the machinery behind it.
  struct TARVELO_CORE_NO_EXPORT State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvelo::core
