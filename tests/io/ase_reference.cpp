/*
 * Reads one file twice, through ASE in a Python script and through the native readers, and checks
 * that both give the same frames. aseFrames passes its arguments in a Python dict, and the script
 * leaves its result there as `frames`, which is converted to Structure objects afterwards.
 * nativeFrames drains the native source into the same kind of list, so expectSameFrames can walk
 * both lists by index. The three functions share no state; a test calls the two readers in either
 * order and compares last.
 */
#include "ase_reference.hpp"

#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;

std::vector<Structure> aseFrames(const std::string& path, const std::string& format,
                                 const ReadOptions& options, const std::string& aseStyle) {
  py::dict scope;
  scope["path"] = path;
  scope["format"] = format;
  scope["type_elements"] = options.typeElements;
  scope["style"] = aseStyle.empty() ? options.atomStyle : aseStyle;
  // LAMMPS types count from 1. With type_elements [6, 8] a dump gets specorder ["C", "O"], where
  // the place in the list gives the type, and a data file gets Z_of_type {1: 6, 2: 8}. The
  // tolist() calls leave plain Python lists, which the casts below turn into vectors.
  runPythonScript(R"(
import warnings
import ase.io
from ase.data import chemical_symbols
kwargs = {}
if type_elements and format == "lammps-dump-text":
    kwargs["specorder"] = [chemical_symbols[z] for z in type_elements]
if type_elements and format == "lammps-data":
    kwargs["Z_of_type"] = {t + 1: z for t, z in enumerate(type_elements)}
if style and format == "lammps-data":
    kwargs["style"] = style
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    images = ase.io.read(path, index=":", format=format, **kwargs)
frames = [(a.numbers.tolist(), a.positions.tolist(), a.cell[:].tolist(), a.pbc.tolist()) for a in images]
)",
                  scope);
  std::vector<Structure> out;
  for (const auto& item : scope["frames"]) {
    const auto t = item.cast<py::tuple>();
    Structure frame;
    const auto numbers = t[0].cast<std::vector<int>>();
    const auto positions = t[1].cast<std::vector<std::vector<double>>>();
    const auto cell = t[2].cast<std::vector<std::vector<double>>>();
    const auto pbc = t[3].cast<std::vector<bool>>();
    for (std::size_t i = 0; i < numbers.size(); ++i)
      frame.atoms.push_back({numbers[i], {positions[i][0], positions[i][1], positions[i][2]}});
    frame.cell.a = {cell[0][0], cell[0][1], cell[0][2]};
    frame.cell.b = {cell[1][0], cell[1][1], cell[1][2]};
    frame.cell.c = {cell[2][0], cell[2][1], cell[2][2]};
    frame.cell.pbc = {pbc[0], pbc[1], pbc[2]};
    out.push_back(std::move(frame));
  }
  return out;
}

std::vector<Structure> nativeFrames(const std::string& path, const std::string& format,
                                    const ReadOptions& options) {
  auto source = detail::openNativeFrames(path, format, options);
  std::vector<Structure> out;
  // One Structure is refilled for each frame, so the list must take copies; moving it out would
  // hand next() a moved-from object.
  Structure frame;
  while (source->next(frame)) out.push_back(frame);
  return out;
}

namespace {
void expectNear(const Vec3& a, const Vec3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
  EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}
}  // namespace

void expectSameFrames(const std::vector<Structure>& native, const std::vector<Structure>& ase,
                      const std::string& label) {
  // The ASSERT lines guard the indexing below. They leave only this function, so the calling test
  // goes on after a mismatch.
  ASSERT_EQ(native.size(), ase.size()) << label << ": frame count";
  for (std::size_t f = 0; f < native.size(); ++f) {
    const std::string where = label + ", frame " + std::to_string(f);
    ASSERT_EQ(native[f].atoms.size(), ase[f].atoms.size()) << where;
    for (std::size_t i = 0; i < native[f].atoms.size(); ++i) {
      EXPECT_EQ(native[f].atoms[i].atomicNumber, ase[f].atoms[i].atomicNumber) << where << ", atom " << i;
      expectNear(native[f].atoms[i].position, ase[f].atoms[i].position,
                 where + ", atom " + std::to_string(i));
    }
    expectNear(native[f].cell.a, ase[f].cell.a, where + ", cell a");
    expectNear(native[f].cell.b, ase[f].cell.b, where + ", cell b");
    expectNear(native[f].cell.c, ase[f].cell.c, where + ", cell c");
    EXPECT_EQ(native[f].cell.pbc, ase[f].cell.pbc) << where << ", pbc";
  }
}

}  // namespace tarvelo::test
