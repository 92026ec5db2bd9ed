/*
 * Checks the band path of a cell from its computation to a script that a user can run.
 * computeBandPath and bandPathFromAse turn ASE's result into a path text and labelled special
 * points, kPathFromBandPath splits that into segments, and formatKPathAse writes them as a Python
 * script. Reference values come from ASE in the same process, through a py::dict scope that holds
 * "atoms" and passes from one script to the next. The last tests run the generated script in a
 * separate Python process and make sure that unsuitable labels are refused.
 */
#include "tarvelo/ase/cell_band_path.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/ase/detail/cell_band_path.hpp"
#include "tarvelo/kpath/k_path_writers.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::bandPathFromAse;
using tarvelo::core::detail::runPythonScript;
using tarvelo::core::detail::structureFromAtoms;
namespace {

using tarvelo::test::TempDir;

/// Runs the script, which must define `atoms`, and returns the scope.
py::dict withAtoms(const std::string& script) {
  py::dict scope;
  runPythonScript(script, scope);
  return scope;
}

// Pairs of a trace name and a script that defines "atoms". Two tests walk the list, so an entry
// added here must also survive the run of the generated script.
const char* const lattices[][2] = {
    {"fcc silicon", "from ase.build import bulk\natoms = bulk('Si', 'diamond', a=5.43)\n"},
    {"graphene", "from ase.build import graphene\natoms = graphene(vacuum=7.5)\n"},
    {"tetragonal", "from ase import Atoms\natoms = Atoms('Ti', cell=[3.8, 3.8, 5.1], pbc=True)\n"},
    {"orthorhombic",
     "from ase import Atoms\natoms = Atoms('CuO', positions=[(0, 0, 0), (1, 1, 1)], cell=[3.1, 4.2, 5.3], "
     "pbc=True)\n"},
};

TEST(ComputeBandPath, AgreesWithAseOnRealCells) {
  for (const auto& [name, script] : lattices) {
    SCOPED_TRACE(name);
    py::dict scope = withAtoms(script);
    // The structure is converted from the very atoms that ASE is asked about next, so both sides
    // start from one cell.
    const BandPath result = computeBandPath(structureFromAtoms(scope["atoms"]));
    // The points become a list of pairs because a Python dict keeps its insertion order, and the
    // loop below compares labels position by position.
    runPythonScript(
        "bp = atoms.cell.bandpath()\n"
        "path = str(bp.path)\n"
        "points = [(str(k), [float(x) for x in v]) for k, v in bp.special_points.items()]\n",
        scope);
    EXPECT_EQ(result.path, scope["path"].cast<std::string>());
    const auto expected = scope["points"].cast<std::vector<std::pair<std::string, std::vector<double>>>>();
    // The loop indexes both lists with one counter, so the test stops here if their lengths
    // differ.
    ASSERT_EQ(result.specialPoints.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(result.specialPoints[i].label, expected[i].first);
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(result.specialPoints[i].k[d], expected[i].second[d], 1e-12);
    }
  }
}

TEST(ComputeBandPath, SpecialPointsIncludePointsOffThePath) {
  // ASE's monoclinic path leaves D1, H2, M2 and Y1 out; they still belong to the lattice.
  py::dict scope = withAtoms(
      "from ase import Atoms\n"
      "atoms = Atoms('Ti', cell=[[3, 0, 0], [0, 4, 0], [0.5, 0, 5]], pbc=True)\n");
  const BandPath result = computeBandPath(structureFromAtoms(scope["atoms"]));
  // The commas mark breaks in the path, so this text describes three separate segments.
  EXPECT_EQ(result.path, "GYHCEM1AXH1,MDZ,YD");
  std::vector<std::string> labels;
  for (const KPoint& point : result.specialPoints) labels.push_back(point.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"G", "A", "C", "D", "D1", "E", "H", "H1", "H2", "M", "M1", "M2",
                                              "X", "Y", "Y1", "Z"}));
  // Every visited label resolves, so callers can turn the path into segments.
  const KPath segments = kPathFromBandPath(result);
  ASSERT_EQ(segments.size(), 3u);
  // A digit belongs to the letter before it: the eleven characters of GYHCEM1AXH1 make nine
  // labels.
  EXPECT_EQ(segments[0].size(), 9u);  // G Y H C E M1 A X H1
}

TEST(ComputeBandPath, CellWithoutPeriodicityFailsWithContext) {
  // A default Structure has no periodic cell, and one carbon atom keeps it from being rejected for
  // being empty.
  Structure molecule;
  molecule.atoms.push_back(Atom{});
  molecule.atoms.back().atomicNumber = 6;
  try {
    computeBandPath(molecule);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("Could not determine the band path for this cell:\n", 0), 0u) << message;
    // The text after the context line has to give the actual cause, which is the missing
    // periodicity.
    EXPECT_NE(message.find("periodic"), std::string::npos) << message;
  }
}

TEST(BandPathFromAse, SpecialPointsMustBeThreeNumbers) {
  py::dict scope;
  runPythonScript(
      "from types import SimpleNamespace\n"
      "def fake(points):\n"
      "    return SimpleNamespace(path='GX', special_points=points)\n",
      scope);
  const py::object fake = scope["fake"];
  // The literal is evaluated as Python in the same scope, passed to fake and converted like a
  // result from ASE.
  const auto run = [&](const char* literal) { return bandPathFromAse(fake(py::eval(literal, scope))); };

  // Extra coordinates are tolerated: the first three are kept and 9.0 is dropped. A tuple works as
  // well as a list.
  const BandPath longer = run("{'G': [0.1, 0.2, 0.3, 9.0], 'X': (0, 0.5, 0)}");
  ASSERT_EQ(longer.specialPoints.size(), 2u);
  EXPECT_EQ(longer.specialPoints[0].k, (std::array<double, 3>{0.1, 0.2, 0.3}));
  EXPECT_EQ(longer.specialPoints[1].label, "X");

  // The number of dimensions is checked apart from the length. A nested list has two dimensions
  // and a bare number none, while an empty list is a one-dimensional array of length 0 and so gets
  // the message about coordinates. In the third row G is valid, so the message must name Y.
  const struct {
    const char* points;
    const char* message;
  } rejected[] = {
      {"{'G': [[0, 0, 0]]}", "array has incorrect number of dimensions: 2; expected 1"},
      {"{'G': 0.5}", "array has incorrect number of dimensions: 0; expected 1"},
      {"{'G': [0, 0, 0], 'Y': [0.5, 0]}", "The special point 'Y' has 2 coordinates; a k-point needs three."},
      {"{'G': []}", "The special point 'G' has 0 coordinates; a k-point needs three."},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.points);
    try {
      run(c.points);
      FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // Text that does not convert to numbers surfaces as Python's own exception, without a message
  // from the converter.
  EXPECT_THROW(run("{'G': ['a', 'b', 'c']}"), py::error_already_set);
}

/// Writes the structure as "structure.extxyz" into the directory, as the script expects.
void writeStructure(const TempDir& dir, py::dict& scope) {
  scope["target"] = dir.file("structure.extxyz");
  runPythonScript("from ase.io import write\nwrite(target, atoms, format='extxyz')\n", scope);
}

TEST(AseScript, RunsAndSamplesThePathItNames) {
  for (const auto& [name, script] : lattices) {
    SCOPED_TRACE(name);
    TempDir dir;
    py::dict scope = withAtoms(script);
    writeStructure(dir, scope);
    const BandPath bandPath = computeBandPath(structureFromAtoms(scope["atoms"]));
    // The temporary stream is destroyed at the end of this statement, so the script is closed and
    // complete before the shell starts it.
    std::ofstream(dir.file("kpath.py")) << formatKPathAse(kPathFromBandPath(bandPath), 37);
    // Changing the directory first lets the script find structure.extxyz and leave kpath.dat by
    // their relative names. Its error output also goes to out.txt, which is shown if the run
    // fails.
    const std::string command =
        "cd '" + dir.path().string() + "' && /usr/bin/python3 kpath.py > out.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tarvelo::test::readFile(dir.file("out.txt"));

    scope["data"] = dir.file("kpath.dat");
    // Arrays of different shape cannot be subtracted reliably, so the deviation is then set to
    // 1.0, which fails the limit below without raising an error in Python. loadtxt skips the
    // header line because it starts with "#".
    runPythonScript(
        "import numpy as np\n"
        "kpts = np.loadtxt(data)\n"
        "header = open(data).readline()\n"
        "expected = atoms.cell.bandpath(npoints=37).kpts\n"
        "shapes = [list(kpts.shape), list(expected.shape)]\n"
        "deviation = float(np.abs(kpts - expected).max()) if kpts.shape == expected.shape else 1.0\n",
        scope);
    EXPECT_EQ(scope["header"].cast<std::string>(), "# " + bandPath.path + "\n");
    // ase spreads about npoints over the segments; the script must spread them the same way.
    const auto shapes = scope["shapes"].cast<std::vector<std::vector<int>>>();
    EXPECT_EQ(shapes[0], shapes[1]);
    // The total may miss 37 by a few points, as each segment gets a whole number of them.
    EXPECT_NEAR(shapes[0][0], 37, 3);
    // The script carries the points with six decimals.
    EXPECT_LT(scope["deviation"].cast<double>(), 1e-5);
  }
}

TEST(AseScript, LabelsCannotChangeWhatTheScriptDoes) {
  // Labels that could end the script's strings or lines are not names that ASE reads back from
  // the path text, so no script is written for them at all.
  const std::string injected = "X\"); open('pwned', 'w'); (\"";
  // The three labels try a closing quote, a backslash that would escape the quote after it, and a
  // line break.
  for (const std::string& label : {injected, std::string("G\\"), std::string("K'\n")}) {
    // The coordinates and the second label are ordinary, so the first label is the one reason for
    // an error.
    const KPath path{{{label, {0, 0.5, 0}}, {"G", {0, 0, 0}}}};
    try {
      formatKPathAse(path, 5);
      ADD_FAILURE() << "no error for " << label;
    } catch (const std::runtime_error& error) {
      // The check stops at the opening quote of the message, since what follows is the label
      // itself and differs per case.
      EXPECT_EQ(std::string(error.what()).rfind("The k-point label \"", 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace tarvelo::test
