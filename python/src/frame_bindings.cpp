#include "bindings.hpp"
#include "frame_analysis.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/io/detail/ase_read_script.hpp"
#include "tarvelo/io/detail/atom_style_hint.hpp"
#include "tarvelo/io/frame_selection.hpp"
#include "tarvelo/io/detail/frame_warnings.hpp"
#include "tarvelo/io/detail/format_guess.hpp"
#include "tarvelo/io/selected_frames.hpp"
#include "tarvelo/io/trajectory_frames.hpp"

#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <filesystem>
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
  ~PythonAseFrames() override {
    const py::gil_scoped_acquire gil;
    frames_ = py::object();
    notes_ = py::object();
  }

  std::string note() const override {
    const py::gil_scoped_acquire gil;
    const py::list notes = notes_;
    return notes.empty() ? std::string() : notes[0].cast<std::string>();
  }

  bool next(core::Structure& frame) override {
    const py::gil_scoped_acquire gil;
    py::object atoms;
    try {
      atoms = py::module_::import("builtins").attr("next")(frames_, py::none());
    } catch (py::error_already_set& error) {
      throw std::runtime_error("Failed to read trajectory '" + path_ + "': " + reasonOf(error));
    }
    if (atoms.is_none()) return false;
    const py::dict arrays = atoms.attr("arrays");
    frame = structureFromArrays(checkedAtomsArrays(arrays["numbers"], arrays["positions"],
                                                   atoms.attr("cell").attr("array"), atoms.attr("pbc")));
    return true;
  }

 private:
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
  const py::gil_scoped_acquire gil;
  py::dict scope;
  scope["path"] = py::module_::import("os").attr("fsdecode")(py::bytes(path));
  scope["fmt"] = format;
  scope["fallback"] = core::detail::lammpsFormatByName(path);
  scope["elements"] = options.typeElements;
  scope["style"] = options.atomStyle;
  scope["first"] = firstFrame;
  try {
    py::exec(core::detail::aseReadScript, scope);
  } catch (py::error_already_set& error) {
    throw std::runtime_error("Failed to read trajectory '" + path + "': " + std::string(py::str(error.value())));
  }
  core::AseFrames frames;
  frames.format = scope["fmt"].cast<std::string>();
  frames.frames = std::make_unique<PythonAseFrames>(scope["frames"], scope["notes"], path);
  return frames;
}

/// The selected frames of a file, analysed one at a time. A lock keeps threads that share it
/// from reading at once: a frame source reads in order.
struct TrajectoryAnalysis {
  std::mutex mutex;
  std::string path;
  core::TrajectoryRequest request;
  std::unique_ptr<core::TrajectoryFrames> frames;
  std::optional<core::SelectedFrames> selected;
  std::optional<std::size_t> frameCount;  ///< the file's frames, when counted for the selection
  bool randomAccess = false;               ///< the selected frames are jumped to, not passed over
  std::size_t lammpsTypeFrames = 0;        ///< frames that hold only the first elements
  std::size_t firstLammpsTypeFrame = 0;
  core::AnalysisWorkspace workspace;  ///< kept from one frame's analysis to the next
};

/// Runs f without the GIL; a read failure raises OSError (FileNotFoundError for a missing file).
template <class F>
decltype(auto) reading(const std::string& path, F&& f) {
  return raisingFileError(path, [&] {
    py::gil_scoped_release release;
    return f();
  });
}

std::unique_ptr<core::TrajectoryFrames> open(const TrajectoryAnalysis& trajectory) {
  return core::openTrajectory(trajectory.path, trajectory.request, openPythonAseFrames);
}

}  // namespace

void bindFrames(py::module_& m) {
  m.def(
      "frame_range",
      [](const std::string& index, std::size_t frameCount) {
        const core::FrameSelection selection =
            raisingAs(PyExc_ValueError, [&] { return core::parseFrameSelection(index); });
        const core::FrameRange range = core::resolveFrameSelection(selection, frameCount);
        return py::make_tuple(range.first, std::min(range.stop, frameCount), range.step);
      },
      "index"_a, "frame_count"_a,
      "The frames an ASE index selects of a file of frame_count frames: (first, stop, step), stop at "
      "most frame_count.");
  py::class_<TrajectoryAnalysis>(m, "Trajectory", "The selected frames of a file, analysed one at a time.")
      .def(py::init([](const std::string& path, const std::string& format, const std::string& index,
                       std::vector<std::int32_t> elements, std::string atomStyle, std::string topology) {
             auto trajectory = std::make_unique<TrajectoryAnalysis>();
             trajectory->path = path;
             trajectory->request.format = format;
             trajectory->request.options.typeElements = std::move(elements);
             trajectory->request.options.atomStyle = std::move(atomStyle);
             trajectory->request.topology = std::move(topology);
             const core::FrameSelection selection =
                 raisingAs(PyExc_ValueError, [&] { return core::parseFrameSelection(index); });
             if (core::needsFrameCount(selection)) {
               std::error_code ignored;
               const auto type = std::filesystem::status(path, ignored).type();
               if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
                 throw py::value_error("The index " + index +
                                       " counts from the end of the file, so the file is read twice, and it is "
                                       "not a regular file (a pipe or a device); select frames from the start "
                                       "instead.");
               // A reader that can come back to its frames counts them in one pass and then jumps
               // to those selected; any other reads the file again.
               trajectory->frames = reading(path, [&] { return open(*trajectory); });
               core::FrameIndex frameIndex = reading(path, [&] { return core::indexFrames(*trajectory->frames); });
               trajectory->frameCount = frameIndex.count;
               const core::FrameRange range = core::resolveFrameSelection(selection, frameIndex.count);
               if (frameIndex.positions.size() == frameIndex.count) {
                 trajectory->selected.emplace(*trajectory->frames, range, std::move(frameIndex.positions));
                 trajectory->randomAccess = true;
                 return trajectory;
               }
             }
             trajectory->frames = reading(path, [&] { return open(*trajectory); });
             trajectory->selected.emplace(*trajectory->frames,
                                          core::resolveFrameSelection(selection, trajectory->frameCount.value_or(0)));
             return trajectory;
           }),
           "path"_a, "format"_a, "index"_a, "elements"_a, "atom_style"_a, "topology"_a = "")
      .def(
          "analyze_next",
          [](TrajectoryAnalysis& trajectory, int threads, int ringSizes) -> py::object {
            checkThreads(threads);
            std::unique_lock lock(trajectory.mutex, std::try_to_lock);
            if (!lock.owns_lock())
              throw py::value_error("The frames of '" + trajectory.path +
                                    "' are being read by another thread; a trajectory is read by one thread at a time.");
            core::Structure frame;
            std::size_t index = 0;
            core::FlatCellCompletion completion = core::FlatCellCompletion::None;
            core::FrameTime time;
            const bool read = reading(trajectory.path, [&] {
              try {
                if (!trajectory.selected->next(frame, index)) return false;
              } catch (const std::runtime_error& error) {
                throw std::runtime_error(core::detail::withAtomStyleHint(error.what(), trajectory.frames->format(),
                                                                 !trajectory.request.options.atomStyle.empty(),
                                                                 "atom_style="));
              }
              completion = trajectory.frames->lastCellCompletion();
              time = trajectory.frames->lastFrameTime();
              return true;
            });
            if (!read) return py::none();
            // The analyzer's warnings: frames of type numbers once per file, at its end; the others per frame.
            std::string warning;
            const bool lammpsTypes = trajectory.request.options.typeElements.empty() &&
                                     trajectory.frames->format().starts_with("lammps") &&
                                     trajectory.frames->note().empty() && core::detail::holdsOnlyTypeNumbers(frame);
            if (lammpsTypes) {
              if (trajectory.lammpsTypeFrames++ == 0) trajectory.firstLammpsTypeFrame = index;
            } else {
              warning = core::detail::frameWarning(frame, index);
            }
            std::vector<std::int64_t> ringCounts;
            if (ringSizes > 0) ringCounts = ringSizeCounts(frame, ringSizes, threads);
            auto analysis = analyzeFrame(std::move(frame), threads, index, &trajectory.workspace);
            analysis->summary.ringSizeCounts = std::move(ringCounts);
            analysis->cellCompletion = completion;
            analysis->warning = std::move(warning);
            analysis->time = time;
            return py::cast(analysis);
          },
          "threads"_a = 1, "ring_sizes"_a = 0,
          "The next selected frame's analysis, with its ring size counts up to ring_sizes when that is "
          "not 0; None at the end.")
      .def_property_readonly("format", [](const TrajectoryAnalysis& t) { return t.frames->format(); })
      .def_property_readonly("reader",
                             [](const TrajectoryAnalysis& t) {
                               switch (t.frames->reader()) {
                                 case core::TrajectoryReader::Pdbx: return "pdbx";
                                 case core::TrajectoryReader::Native: return "native";
                                 case core::TrajectoryReader::Ase: return "ase";
                               }
                               return "";
                             })
      .def_property_readonly("random_access", [](const TrajectoryAnalysis& t) { return t.randomAccess; },
                             "True when the file was indexed and its selected frames are read by seeking.")
      .def_property_readonly(
          "seekable", [](const TrajectoryAnalysis& t) { return t.frames->framePosition().has_value(); },
          "True while the reader can come back to the frames it passed, so that a selection counted from "
          "the end reads the file once.")
      .def_property_readonly("frames_seen", [](const TrajectoryAnalysis& t) { return t.selected->framesSeen(); })
      .def_property_readonly("frames_selected",
                             [](const TrajectoryAnalysis& t) { return t.selected->framesSelected(); })
      .def_property_readonly("frame_count",
                             [](const TrajectoryAnalysis& t) -> py::object {
                               if (t.frameCount) return py::cast(*t.frameCount);
                               if (t.selected->fileEnded()) return py::cast(t.selected->framesSeen());
                               return py::none();
                             })
      .def(
          "count_frames",
          [](const TrajectoryAnalysis& t) {
            return reading(t.path, [&] {
              const auto counter = open(t);
              return core::countFrames(*counter);
            });
          },
          "Reads the file again to count its frames.")
      .def_property_readonly("note", [](const TrajectoryAnalysis& t) { return t.frames->note(); },
                             "What the reader assumed that the file does not say (elements taken from a "
                             "LAMMPS data file's masses); empty when nothing.")
      .def_property_readonly("end_warning", [](const TrajectoryAnalysis& t) { return t.frames->endWarning(); })
      .def_property_readonly(
          "lammps_types_warning",
          [](const TrajectoryAnalysis& t) -> std::string {
            if (t.lammpsTypeFrames == 0) return {};
            if (t.lammpsTypeFrames == 1)
              return "frame " + std::to_string(t.firstLammpsTypeFrame) + " " + core::detail::lammpsTypeWarning;
            return std::to_string(t.lammpsTypeFrames) + " frames, from frame " +
                   std::to_string(t.firstLammpsTypeFrame) + " on, " + core::detail::lammpsTypesWarning;
          },
          "The analyzer's warning for a LAMMPS file read without elements, once it has been read.");
}

}  // namespace tarvelo::python_module
