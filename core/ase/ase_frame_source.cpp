/*
 * Streams the frames of a file out of a Python iterator, converting each to a Structure only when
 * it is asked for. The constructor runs a script that leaves the iterator, its notes and the
 * format in a shared dict, and next and skip then advance that one iterator. The Python objects
 * belong to the interpreter that was live at construction, so each later use of them first
 * compares runtime ids and then takes the GIL.
 */
#include "tarvelo/ase/ase_frame_source.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/io/detail/ase_read_script.hpp"
#include "tarvelo/io/trajectory_formats.hpp"
#include "tarvelo/python/detail/live_runtime.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <pybind11/embed.h>
#include <pybind11/stl.h>

#include <stdexcept>

namespace py = pybind11;

namespace tarvelo::core {
using detail::callPython;
using detail::liveRuntimeId;
using detail::pythonPath;
using detail::requirePythonRuntime;
using detail::runPythonScript;
using detail::structureFromAtoms;

namespace {

class AseFrameSource final : public FrameSource {
 public:
  AseFrameSource(const std::string& path, const std::string& format, const ReadOptions& options,
                 std::size_t firstFrame)
      : context_("Failed to read trajectory '" + path + "'") {
    // Must come before the GIL is taken, since acquiring it needs a running interpreter.
    requirePythonRuntime(context_);
    const py::gil_scoped_acquire gil;
    callPython(context_, [&] {
      py::dict scope;
      scope["path"] = pythonPath(path);
      scope["fmt"] = format;
      scope["fallback"] = lammpsFormatOfName(path);
      scope["elements"] = options.typeElements;
      scope["style"] = options.atomStyle;
      scope["first"] = firstFrame;
      runPythonScript(detail::aseReadScript, scope);
      frames_ = scope["frames"];
      notes_ = scope["notes"];
      // The script shares this dict, so "fmt" goes in as the requested format and is read back
      // after the run.
      format_ = scope["fmt"].cast<std::string>();
      builtinNext_ = py::module_::import("builtins").attr("next");
    });
  }

  const std::string& format() const { return format_; }

  ~AseFrameSource() override {
    if (liveRuntimeId() != runtime_) {
      // The objects went with the interpreter that made them.
      frames_.release();
      // release() forgets the pointer without lowering the reference count, which would touch a
      // dead interpreter.
      notes_.release();
      builtinNext_.release();
      return;
    }
    const py::gil_scoped_acquire gil;
    // Emptied here because members are destroyed after this body, when the GIL is no longer held.
    frames_ = py::object();
    notes_ = py::object();
    builtinNext_ = py::object();
  }

  std::string note() const override {
    if (liveRuntimeId() != runtime_) return {};
    const py::gil_scoped_acquire gil;
    const py::list notes = notes_;
    return notes.empty() ? std::string() : notes[0].cast<std::string>();
  }

  bool next(Structure& frame) override {
    requireOwnRuntime();
    const py::gil_scoped_acquire gil;
    return callPython(context_, [&] {
      // With None as default, Python's next returns None at the end instead of raising
      // StopIteration.
      const py::object atoms = builtinNext_(frames_, py::none());
      if (atoms.is_none()) return false;
      frame = structureFromAtoms(atoms);
      return true;
    });
  }

  // Advances like next but saves the conversion to a Structure.
  bool skip() override {
    requireOwnRuntime();
    const py::gil_scoped_acquire gil;
    return callPython(context_, [&] { return !builtinNext_(frames_, py::none()).is_none(); });
  }

 private:
  void requireOwnRuntime() const {
    requirePythonRuntime(context_);
    if (liveRuntimeId() != runtime_)
      detail::failIn(context_, "The frames belong to a PythonRuntime that has ended.");
  }

  std::string context_;
  std::string format_;
  std::uint64_t runtime_ = liveRuntimeId();
  py::object frames_;
  py::object notes_;  ///< the script's notes: a list of at most one sentence
  py::object builtinNext_;
};

}  // namespace

AseFrames openAseFrames(const std::string& path, const std::string& format, const ReadOptions& options,
                        std::size_t firstFrame) {
  auto source = std::make_unique<AseFrameSource>(path, format, options, firstFrame);
  AseFrames frames;
  // Read before the move below, which leaves source null.
  frames.format = source->format();
  frames.frames = std::move(source);
  return frames;
}

}  // namespace tarvelo::core
