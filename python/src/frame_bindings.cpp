#include "bindings.hpp"
#include "frame_analysis.hpp"
#include "library_errors.hpp"

#include "tarvelo/io/native_frames.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"

#include <pybind11/stl.h>

#include <fstream>
#include <string_view>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {
namespace {

/// The analyzer's test: a line of the first 200000 starts with "_atom_site.Cartn_x" before any
/// "_atom_site_fract_x".
bool isPdbxFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return false;
  constexpr std::string_view cartesian = "_atom_site.Cartn_x";
  constexpr std::string_view fractional = "_atom_site_fract_x";
  std::string line;
  for (int examined = 0; examined < 200000 && std::getline(file, line); ++examined) {
    if (line.size() < cartesian.size()) continue;
    const std::string_view start(line.data(), cartesian.size());
    if (start == cartesian) return true;
    if (start == fractional) return false;
  }
  return false;
}

/// Runs f without the GIL; a read failure raises OSError (FileNotFoundError for a missing
/// file), while UnsupportedFeature passes on to tell the caller to read with ASE instead.
template <class F>
decltype(auto) reading(const std::string& path, F&& f) {
  std::string failure;
  try {
    py::gil_scoped_release release;
    return f();
  } catch (const core::UnsupportedFeature&) {
    throw;
  } catch (const std::runtime_error& error) {
    failure = error.what();
  }
  std::error_code ignored;
  raisePython(std::filesystem::exists(path, ignored) ? PyExc_OSError : PyExc_FileNotFoundError, failure);
}

/// A file read by a native reader, frame by frame. A feature the reader does not handle raises
/// UnsupportedFeature, after which the caller reads on with ASE from `position`.
struct NativeFrames {
  std::string path;
  std::unique_ptr<core::FrameSource> source;
  std::size_t position = 0;  ///< frames read or skipped so far
};

}  // namespace

void bindFrames(py::module_& m) {
  static py::exception<core::UnsupportedFeature> unsupported(m, "UnsupportedFeature", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const core::UnsupportedFeature& error) {
      unsupported(error.what());
    }
  });

  m.def(
      "is_pdbx_file",
      [](const std::string& path) {
        py::gil_scoped_release release;
        return isPdbxFile(path);
      },
      "path"_a);
  m.def(
      "analyze_pdbx_file",
      [](const std::string& path, int threads) {
        core::Structure frame = raisingFileError(path, [&] {
          py::gil_scoped_release release;
          return core::readPdbxFile(path);
        });
        return analyzeFrame(std::move(frame), threads);
      },
      "path"_a, "threads"_a = 1);
  m.def(
      "native_format",
      [](const std::string& path, const std::string& format) {
        return raisingFileError(path, [&] {
          py::gil_scoped_release release;
          return core::nativeFormat(path, format);
        });
      },
      "path"_a, "format"_a);

  py::class_<NativeFrames>(m, "NativeFrames")
      .def(py::init([](const std::string& path, const std::string& format, std::vector<std::int32_t> elements,
                       std::string atomStyle) {
             core::ReadOptions options;
             options.typeElements = std::move(elements);
             options.atomStyle = std::move(atomStyle);
             auto frames = std::make_unique<NativeFrames>();
             frames->path = path;
             frames->source = reading(path, [&] { return core::openNativeFrames(path, format, options); });
             return frames;
           }),
           "path"_a, "format"_a, "elements"_a, "atom_style"_a)
      .def_readonly("position", &NativeFrames::position)
      .def("skip",
           [](NativeFrames& frames) {
             const bool skipped = reading(frames.path, [&] { return frames.source->skip(); });
             if (skipped) ++frames.position;
             return skipped;
           })
      .def(
          "analyze_next",
          [](NativeFrames& frames, int threads) -> py::object {
            core::Structure frame;
            if (!reading(frames.path, [&] { return frames.source->next(frame); })) return py::none();
            ++frames.position;
            return py::cast(analyzeFrame(std::move(frame), threads));
          },
          "threads"_a = 1);
}

}  // namespace tarvelo::python_module
