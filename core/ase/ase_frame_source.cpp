#include "tarvelo/ase/ase_frame_source.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/ase/detail/pdbx_content.hpp"
#include "tarvelo/io/xyz_atom_counts.hpp"
#include "tarvelo/python/detail/live_runtime.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <pybind11/embed.h>
#include <pybind11/stl.h>

#include <stdexcept>

namespace py = pybind11;

namespace tarvelo::core {
namespace {

// The element map is handed to ASE as containers that name a missing type instead of raising
// a bare KeyError, or, for specorder, quietly taking type 0 from the end of the list.
constexpr const char* openScript = R"(
import re
import ase.io
import ase.io.formats

class TypeElements(dict):
    def __missing__(self, atom_type):
        raise ValueError('LAMMPS atom type %d has no element in the element map, which names types 1 to %d.'
                         % (atom_type, len(self)))

class SpecOrder(list):
    def __getitem__(self, index):
        if not 0 <= index < len(self):
            raise ValueError('LAMMPS atom type %d has no element in the element map, which names types 1 to %d.'
                             % (index + 1, len(self)))
        return list.__getitem__(self, index)

def named_atom_style(path):
    with open(path, 'r', errors='replace') as lines:
        for line in lines:
            match = re.match(r'\s*Atoms\s*#\s*(\w+)', line)
            if match:
                return match.group(1)
            if re.match(r'\s*Atoms\b', line):
                return None
    return None

kwargs = {}
if fmt == 'lammps-data':
    if elements:
        kwargs['Z_of_type'] = TypeElements(enumerate(elements, 1))
    style = style or named_atom_style(path)
    if style:
        kwargs['style'] = style
elif fmt in ('lammps-dump-text', 'lammps-dump-binary') and elements:
    kwargs['specorder'] = SpecOrder(elements)
frames = ase.io.iread(path, index=':', format=fmt or None, do_not_split_by_at_sign=True, **kwargs)
)";

constexpr const char* formatScript = R"(
import ase.io.formats
try:
    guess = ase.io.formats.filetype(path)
except Exception:
    guess = ''
if guess not in ase.io.formats.ioformats:
    guess = ''
)";

class AseFrameSource final : public FrameSource {
 public:
  AseFrameSource(const std::string& path, const std::string& format, const ReadOptions& options)
      : context_("Failed to read trajectory '" + path + "'") {
    if (pdbxContent(path) == PdbxContent::GzipPlain) throw std::runtime_error(compressedPdbxMessage(path));
    // ASE walks an XYZ atom count line by line, so an absurd count would keep it busy for hours.
    if (format == "xyz" || format == "extxyz") checkXyzAtomCounts(path);
    requirePythonRuntime(context_);
    const py::gil_scoped_acquire gil;
    callPython(context_, [&] {
      py::dict scope;
      scope["path"] = pythonPath(path);
      scope["fmt"] = format;
      scope["elements"] = options.typeElements;
      scope["style"] = options.atomStyle;
      runPythonScript(openScript, scope);
      frames_ = scope["frames"];
      builtinNext_ = py::module_::import("builtins").attr("next");
    });
  }

  ~AseFrameSource() override {
    if (liveRuntimeId() != runtime_) {
      // The objects went with the interpreter that made them.
      frames_.release();
      builtinNext_.release();
      return;
    }
    const py::gil_scoped_acquire gil;
    frames_ = py::object();
    builtinNext_ = py::object();
  }

  bool next(Structure& frame) override {
    requireOwnRuntime();
    const py::gil_scoped_acquire gil;
    return callPython(context_, [&] {
      const py::object atoms = builtinNext_(frames_, py::none());
      if (atoms.is_none()) return false;
      frame = structureFromAtoms(atoms);
      return true;
    });
  }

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
  std::uint64_t runtime_ = liveRuntimeId();
  py::object frames_;
  py::object builtinNext_;
};

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string aseFileFormat(const std::string& path, const std::string& format) {
  if (!format.empty()) return format;
  const std::string context = "Failed to guess the format of '" + path + "'";
  requirePythonRuntime(context);
  const py::gil_scoped_acquire gil;
  const auto guess = callPython(context, [&] {
    py::dict scope;
    scope["path"] = pythonPath(path);
    runPythonScript(formatScript, scope);
    return scope["guess"].cast<std::string>();
  });
  if (!guess.empty()) return guess;
  if (endsWith(path, ".data")) return "lammps-data";
  if (endsWith(path, ".lammpstrj") || endsWith(path, ".dump")) return "lammps-dump-text";
  return {};
}

std::unique_ptr<FrameSource> openAseFrames(const std::string& path, const std::string& aseFormat,
                                           const ReadOptions& options) {
  return std::make_unique<AseFrameSource>(path, aseFormat, options);
}

}  // namespace tarvelo::core
