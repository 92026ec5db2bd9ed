/*
 * Gives Python the analysis of a trajectory file, frame by frame. The Trajectory constructor packs
 * its keywords into a session request and starts a core::AnalysisSession; next then hands over one
 * analysed frame per call. A session that reads through ASE opens the file with
 * openPythonAseFrames, which runs the read script in this interpreter and wraps the resulting
 * iterator in PythonAseFrames. The GIL links the parts: inSession lets go of it while the session
 * works, and the ASE reader takes it back for each step. Exceptions from the session become Python
 * ones in inSession, once the GIL is held again.
 */
#include "bindings.hpp"
#include "frame_analysis.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/io/detail/ase_read_script.hpp"
#include "tarvelo/io/trajectory_formats.hpp"
#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/session/analysis_session.hpp"

#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {
namespace {

/// Frames of ASE in this interpreter, read with the same script the analyzer embeds.
class PythonAseFrames final : public core::FrameSource {
 public:
  PythonAseFrames(py::object frames, py::object notes, std::string path)
      : frames_(std::move(frames)), notes_(std::move(notes)), path_(std::move(path)) {}
  // The session may drop its frame source on a thread that does not hold the GIL, so the
  // destructor takes it before it touches a reference count.
  ~PythonAseFrames() override {
    const py::gil_scoped_acquire gil;
    // Both references are given up here, while gil is in scope. The members themselves are
    // destroyed after this body, when the GIL may be gone again; by then they are null and their
    // destructors do nothing.
    frames_ = py::object();
    notes_ = py::object();
  }

  std::string note() const override {
    const py::gil_scoped_acquire gil;
    // This is the script's own list object, not a copy, so a note the script adds to that list
    // while frames are read is seen by a later call. An empty list gives an empty text.
    const py::list notes = notes_;
    return notes.empty() ? std::string() : notes[0].cast<std::string>();
  }

  // Pulls one Atoms object from the Python iterator and copies it into frame. At the end it
  // returns false and leaves frame as it was.
  bool next(core::Structure& frame) override {
    const py::gil_scoped_acquire gil;
    py::object atoms;
    try {
      // The default None makes an exhausted iterator return None instead of raising StopIteration,
      // so an exception caught here is a real read failure.
      atoms = py::module_::import("builtins").attr("next")(frames_, py::none());
    } catch (py::error_already_set& error) {
      // The Python error becomes a std::runtime_error with its text, which the session can carry
      // across its threads without holding Python objects. In inSession it is then raised as a
      // Python exception again.
      throw std::runtime_error("Failed to read trajectory '" + path_ + "': " + reasonOf(error));
    }
    if (atoms.is_none()) return false;
    const py::dict arrays = atoms.attr("arrays");
    // The arrays pass the same checks as arrays given by a Python caller. The values are copied
    // into the frame, so the Atoms object can be released on return.
    frame = structureFromArrays(checkedAtomsArrays(arrays["numbers"], arrays["positions"],
                                                   atoms.attr("cell").attr("array"), atoms.attr("pbc")));
    return true;
  }

 private:
  // The message of a Python error, or the name of its type when the message is empty: a bare
  // AssertionError() gives "AssertionError", so the sentence built from it does not end at the
  // colon.
  static std::string reasonOf(py::error_already_set& error) {
    const std::string text = py::str(error.value());
    return text.empty() ? std::string(py::str(error.type().attr("__name__"))) : text;
  }

  py::object frames_;
  py::object notes_;  ///< the read script's notes: a list of at most one sentence
  std::string path_;
};

core::AseFrames openPythonAseFrames(const std::string& path, const std::string& format,
                                    const core::ReadOptions& options, std::size_t firstFrame) {
  // The session calls this with the GIL released, so it is taken for the whole function, including
  // the destruction of scope.
  const py::gil_scoped_acquire gil;
  py::dict scope;
  // The path is handed over as bytes and decoded by os.fsdecode. Assigning the std::string
  // directly would decode it as strict UTF-8 and fail on a file name that is not valid UTF-8.
  scope["path"] = py::module_::import("os").attr("fsdecode")(py::bytes(path));
  scope["fmt"] = format;
  scope["fallback"] = core::lammpsFormatOfName(path);
  scope["elements"] = options.typeElements;
  scope["style"] = options.atomStyle;
  scope["first"] = firstFrame;
  try {
    // scope serves as the script's globals: the entries set above are its input, and the names it
    // assigns, such as frames and notes, are read from the same dict below.
    py::exec(core::detail::aseReadScript, scope);
  } catch (py::error_already_set& error) {
    throw std::runtime_error("Failed to read trajectory '" + path + "': " + std::string(py::str(error.value())));
  }
  core::AseFrames frames;
  // Read back from scope rather than taken from the argument, so that a format the script has
  // settled on itself is the one reported.
  frames.format = scope["fmt"].cast<std::string>();
  frames.frames = std::make_unique<PythonAseFrames>(scope["frames"], scope["notes"], path);
  return frames;
}

/// One file's analysis session, read by one Python thread at a time. The GIL is released while
/// the session waits for its frames or ends: its threads read through ASE, which takes the GIL.
struct FileAnalysis {
  // Held by next for the length of a call; a second thread that finds it taken gets an error
  // instead of waiting.
  std::mutex mutex;
  std::unique_ptr<core::AnalysisSession> session;

  FileAnalysis() = default;
  FileAnalysis(const FileAnalysis&) = delete;
  FileAnalysis& operator=(const FileAnalysis&) = delete;
  // The session is ended here and not by the member's destructor, which would run with the GIL
  // held again and could wait for a reading thread that is itself waiting for the GIL. When the
  // session could not be created the pointer is null and reset does nothing.
  ~FileAnalysis() {
    const py::gil_scoped_release release;
    session.reset();
  }
};

// The names are part of the Python interface, as the first entry of each warning tuple. A new
// enumerator needs its case here, or its warnings reach Python with an empty kind.
const char* warningKindName(core::SessionWarningKind kind) {
  switch (kind) {
    case core::SessionWarningKind::CellCompleted: return "cell_completed";
    case core::SessionWarningKind::PeriodicityIgnored: return "periodicity_ignored";
    case core::SessionWarningKind::NoAtoms: return "no_atoms";
    case core::SessionWarningKind::NoCarbon: return "no_carbon";
    case core::SessionWarningKind::TypeNumbers: return "type_numbers";
    case core::SessionWarningKind::ElementsFromMasses: return "elements_from_masses";
    case core::SessionWarningKind::ReaderNote: return "reader_note";
    case core::SessionWarningKind::ReaderEnd: return "reader_end";
    case core::SessionWarningKind::PeriodicityGiven: return "periodicity_given";
  }
  return "";
}

/// Runs f without the GIL and raises the session's errors as Python's, by their kind: a file that
/// cannot be read OSError (FileNotFoundError when it does not exist), a frame that cannot be
/// analysed, a selection the file cannot serve or a request out of range ValueError, a file that
/// ends inside a frame after whole ones EOFError. Whatever else reading threw is a read failure:
/// OSError.
template <class F>
decltype(auto) inSession(const std::string& path, F&& f) {
  // The two layers have to nest this way. InputEndsError is caught inside, before raisingByKind
  // could turn it into the exception of its kind, and the EOFError raised for it passes through
  // raisingByKind unchanged because that rethrows Python errors as they are.
  return raisingByKind(PyExc_OSError, [&] {
    try {
      // Scoped to the try block: unwinding takes the GIL back before a catch clause runs, which
      // raisePython needs. For the same reason f must not touch Python objects unless it takes the
      // GIL itself.
      const py::gil_scoped_release release;
      return f();
    } catch (const core::InputEndsError& error) {
      // The frames before are whole: a loop that catches EOFError keeps them.
      raisePython(PyExc_EOFError, core::inputEndsWarning(path, error) + ".");
    }
  });
}

}  // namespace

py::list warningsOf(const std::vector<core::SessionWarning>& warnings) {
  py::list list;
  for (const core::SessionWarning& w : warnings)
    list.append(py::make_tuple(warningKindName(w.kind), w.frame, w.frames, w.text));
  return list;
}

void bindFrames(py::module_& m) {
  m.def(
      "frame_range",
      [](const std::string& index, std::size_t frameCount) {
        // An index that does not parse raises ValueError with the library's message.
        const core::FrameSelection selection =
            raisingAs(PyExc_ValueError, [&] { return core::parseFrameSelection(index); });
        const core::FrameRange range = core::resolveFrameSelection(selection, frameCount);
        // Only stop is limited to the file: with 10 frames, a range that stops at 25 comes back
        // with stop 10, while first and step are passed on as resolved.
        return py::make_tuple(range.first, std::min(range.stop, frameCount), range.step);
      },
      "index"_a, "frame_count"_a,
      "The frames an ASE index selects of a file of frame_count frames: (first, stop, step), stop at "
      "most frame_count.");
  py::class_<FileAnalysis>(m, "Trajectory", "The selected frames of a file, analysed on a pool of threads.")
      .def(py::init([](const std::string& path, const std::string& format, const std::string& index,
                       std::vector<std::int32_t> elements, std::string atomStyle, std::string topology, int threads,
                       int ringSizes, std::optional<py::tuple> start, std::optional<std::array<bool, 3>> pbc,
                       std::optional<std::vector<double>> cell, bool chemistry, const std::string& intactRule,
                       const std::vector<PairCutoff>& bondCutoffs) {
             core::SessionRequest request;
             request.analysis = analysisOptionsOf(chemistry, intactRule, bondCutoffs);
             request.path = path;
             request.trajectory.format = format;
             request.trajectory.options.typeElements = std::move(elements);
             request.trajectory.options.atomStyle = std::move(atomStyle);
             request.trajectory.topology = std::move(topology);
             // With pbc None the optional stays empty, and with cell None the cell override is not
             // set at all.
             request.trajectory.overrides.pbc = pbc;
             if (cell) request.trajectory.overrides.cell = core::cellOfParameters(*cell);
             request.selection = raisingAs(PyExc_ValueError, [&] { return core::parseFrameSelection(index); });
             request.threads = threads;
             request.ringSizes = ringSizes;
             // next moves the per-atom view of each frame into its FrameAnalysis, so the session
             // has to be asked for it.
             request.perAtom = true;
             // The spellings a Python caller knows these arguments by.
             request.names.index = "The index";
             request.names.atomStyle = "atom_style=";
             request.names.pbc = "pbc=";
             if (start) {
               const py::tuple& s = *start;
               // The tuple has the layout piece_start returns: offset, frame, line, file size and
               // modification time. The result of one Trajectory can thus be given as the start of
               // another; a change to the order must be made in both places.
               if (s.size() != 5) throw py::value_error("A piece start is five numbers.");
               core::PieceStart piece;
               piece.position = {s[0].cast<std::uint64_t>(), s[1].cast<std::size_t>(), s[2].cast<std::uint64_t>()};
               piece.fileSize = s[3].cast<std::uint64_t>();
               piece.modified = s[4].cast<std::int64_t>();
               request.start = piece;
             }
             auto analysis = std::make_unique<FileAnalysis>();
             // The constructor may open the file through openPythonAseFrames, which takes the GIL,
             // so it runs without it. That is possible because request holds plain C++ values by
             // now: the start tuple was unpacked above.
             analysis->session = inSession(path, [&] {
               return std::make_unique<core::AnalysisSession>(std::move(request),
                                                              core::librarySessionSteps(openPythonAseFrames));
             });
             return analysis;
           }),
           "path"_a, "format"_a, "index"_a, "elements"_a, "atom_style"_a, "topology"_a = "", "threads"_a = 0,
           "ring_sizes"_a = 0, "start"_a = py::none(), "pbc"_a = py::none(), "cell"_a = py::none(),
           "chemistry"_a = false, "intact_rule"_a = "groups", "bond_cutoffs"_a = std::vector<PairCutoff>{})
      .def(
          "next",
          [](FileAnalysis& analysis) -> py::object {
            // It tries the lock and does not wait, because this thread holds the GIL. Waiting here
            // would block the thread that owns the lock as soon as it needs the GIL back to finish
            // its frame.
            std::unique_lock lock(analysis.mutex, std::try_to_lock);
            core::AnalysisSession& session = *analysis.session;
            if (!lock.owns_lock())
              throw py::value_error("The frames of '" + session.path() +
                                    "' are being read by another thread; a trajectory is read by one thread at a time.");
            core::SessionFrame frame;
            // The lock is released on each way out, so after the end or after an exception the
            // next call can take it again.
            if (!inSession(session.path(), [&] { return session.next(frame); })) return py::none();
            // frame is local to this call, so its parts are moved into the result. Python then
            // shares ownership of the result and can keep it after the trajectory has moved on.
            auto result = std::make_shared<FrameAnalysis>();
            result->report = std::move(frame.report);
            result->summary = std::move(frame.summary);
            result->atoms = std::move(frame.atoms);
            result->cellCompletion = frame.cellCompletion;
            result->warnings = std::move(frame.warnings);
            result->time = frame.time;
            return py::cast(result);
          },
          "The next selected frame's analysis; None at the end.")
      .def_property_readonly("format", [](const FileAnalysis& a) { return a.session->format(); })
      .def_property_readonly("reader",
                             [](const FileAnalysis& a) {
                               switch (a.session->reader()) {
                                 case core::TrajectoryReader::Pdbx: return "pdbx";
                                 case core::TrajectoryReader::Native: return "native";
                                 case core::TrajectoryReader::Ase: return "ase";
                               }
                               // Reached only for a value outside the enumerators above.
                               return "";
                             })
      .def_property_readonly("threads", [](const FileAnalysis& a) { return a.session->threads(); })
      .def_property_readonly("random_access", [](const FileAnalysis& a) { return a.session->randomAccess(); },
                             "True when the file was indexed and its selected frames are read by seeking.")
      .def_property_readonly("seekable", [](const FileAnalysis& a) { return a.session->seekable(); },
                             "True while the reader can come back to the frames it passed, so that a selection "
                             "counted from the end reads the file once.")
      .def_property_readonly("frames_seen", [](const FileAnalysis& a) { return a.session->framesSeen(); })
      .def_property_readonly("frames_selected", [](const FileAnalysis& a) { return a.session->framesSelected(); })
      .def_property_readonly("frame_count", [](const FileAnalysis& a) { return a.session->frameCount(); })
      .def(
          "count_frames",
          [](FileAnalysis& a) { return inSession(a.session->path(), [&] { return a.session->countFrames(); }); },
          "The frames of the file, read again to count them when they are not known.")
      .def(
          "piece_start",
          [](const FileAnalysis& a, std::size_t frame) {
            // The five numbers go out in the order in which the constructor's start argument reads
            // them.
            const core::PieceStart start = a.session->pieceStart(frame);
            return py::make_tuple(start.position.offset, start.position.frame, start.position.line, start.fileSize,
                                  start.modified);
          },
          "frame"_a, "Where frame `frame` of a counted file begins, for a session that starts there.")
      .def_property_readonly("end_warnings", [](const FileAnalysis& a) { return warningsOf(a.session->endWarnings()); },
                             "The warnings about the whole file, once its frames are read: (kind, frame, frames, "
                             "text) tuples.");
}

}  // namespace tarvelo::python_module
