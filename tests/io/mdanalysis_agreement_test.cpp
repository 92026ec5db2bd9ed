// The DCD, XTC, TRR and NetCDF readers against MDAnalysis on the files MDAnalysis writes: every
// frame's positions and box, orthorhombic, triclinic and without a box, XTC at several
// precisions and of fewer than ten atoms (stored unpacked).

#include "temp_dir.hpp"

#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <cmath>
#include <numbers>
#include <tuple>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;
namespace {

// The arc cosine of the dot product over both lengths, in degrees. A zero vector would give NaN,
// so the test calls this just for frames that have a box.
double angleBetween(const Vec3& u, const Vec3& v) {
  const double cosine = (u.x * v.x + u.y * v.y + u.z * v.z) /
                        (std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z) * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
  return std::acos(cosine) * 180.0 / std::numbers::pi;
}

double length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// MDAnalysis writes each file and reads it back for the expected values, then openTrajectory reads
// the same file. What a format loses in writing, such as XTC's rounding at low precision, is
// therefore in both sides and needs no wider tolerance.
TEST(MdanalysisAgreement, EveryFrameOfTheFilesMdanalysisWrites) {
  TempDir dir;
  py::dict scope;
  scope["dir"] = dir.path().string();
  runPythonScript(R"(
import warnings
import numpy as np
warnings.simplefilter("ignore")
import MDAnalysis as mda
from MDAnalysis.coordinates.DCD import DCDWriter
from MDAnalysis.coordinates.XTC import XTCWriter
from MDAnalysis.coordinates.TRR import TRRWriter
from MDAnalysis.coordinates.TRJ import NCDFWriter

rng = np.random.default_rng(3)
cases = []
for n in (300, 5):
    with open(f"{dir}/top-{n}.extxyz", "w") as top:
        top.write(f"{n}\n\n" + "C 0 0 0\n" * n)
    frames = []
    for _ in range(4):
        # A spread-out half and a cluster of close atoms, so that XTC packs both ways.
        pos = rng.uniform(-5, 40, (n, 3))
        pos[n // 2:] = pos[n // 2] + rng.normal(scale=0.2, size=(n - n // 2, 3))
        frames.append(pos.astype(np.float32))
    u = mda.Universe.empty(n, trajectory=True)
    for box_name, dims in (("orthorhombic", [30, 31, 32, 90, 90, 90]), ("triclinic", [30, 31, 32, 80, 95, 110]),
                           ("none", None)):
        for ext, writer, options in (("dcd", DCDWriter, {}), ("dcd", DCDWriter, {"istart": 100, "nsavc": 20}),
                                     ("trr", TRRWriter, {}), ("ncdf", NCDFWriter, {}),
                                     ("xtc", XTCWriter, {}),
                                     ("xtc", XTCWriter, {"precision": 2}), ("xtc", XTCWriter, {"precision": 4})):
            name = f"{dir}/{box_name}-{n}-{len(cases)}.{ext}"
            with writer(name, n, **options) as w:
                for pos in frames:
                    u.atoms.positions = pos
                    u.dimensions = dims
                    w.write(u)
            read = mda.Universe.empty(n)
            read.load_new(name)
            # A DCD frame's step, from MDAnalysis's time of it: (frame + istart / nsavc) * dt.
            nsavc = read.trajectory._file.header["nsavc"] if ext == "dcd" else 0
            expected = [(ts.positions.astype(float).tolist(),
                         [] if ts.dimensions is None else ts.dimensions.astype(float).tolist(), float(ts.time),
                         round(ts.time / ts.dt * nsavc) if nsavc else -1)
                        for ts in read.trajectory]
            cases.append((name, f"{dir}/top-{n}.extxyz", expected))
)",
                  scope);
  const auto cases = scope["cases"].cast<std::vector<py::tuple>>();
  // Two atom counts, three boxes and seven writer settings: 2 * 3 * 7 = 42 files.
  ASSERT_EQ(cases.size(), 42u);
  for (const py::tuple& c : cases) {
    const auto path = c[0].cast<std::string>();
    SCOPED_TRACE(path);
    // One tuple for each frame: positions, box, time and step. The box is an empty list where
    // MDAnalysis reports none, and the step is -1 for formats other than DCD. With istart 100 and
    // nsavc 20, frame 2 has time (2 + 5) * dt, hence step 7 * 20 = 140.
    const auto expected =
        c[2].cast<std::vector<std::tuple<std::vector<std::vector<double>>, std::vector<double>, double, std::int64_t>>>();
    // MDAnalysis gives DCD times in its own units from the header's step size; the others in ps.
    const bool timed = !path.ends_with(".dcd");
    TrajectoryRequest request;
    // The atoms' elements come from this extended XYZ file of `n` carbons, which is why atomic
    // number 6 is expected of each atom below.
    request.topology = c[1].cast<std::string>();
    const auto frames = openTrajectory(path, request, nullptr);
    Structure frame;
    std::size_t f = 0;
    while (frames->next(frame)) {
      // Guards the index into `expected` when the reader yields too many frames; too few are
      // caught by the count after the loop.
      ASSERT_LT(f, expected.size());
      const auto& [positions, dimensions, time, step] = expected[f];
      if (timed) {
        ASSERT_TRUE(frames->lastFrameTime().time.has_value()) << "frame " << f;
        EXPECT_NEAR(*frames->lastFrameTime().time, time, 1e-6) << "frame " << f;
      } else {
        EXPECT_EQ(frames->lastFrameTime().timestep, std::optional<std::int64_t>(step)) << "frame " << f;
      }
      ASSERT_EQ(frame.atoms.size(), positions.size());
      // MDAnalysis holds float32 Å; the own readers convert to double before they scale.
      for (std::size_t k = 0; k < positions.size(); ++k) {
        const Vec3& p = frame.atoms[k].position;
        // Coordinates reach about 40 Å, where neighbouring float32 values lie 3.8e-6 apart, so
        // 2e-5 allows about five such steps.
        EXPECT_NEAR(p.x, positions[k][0], 2e-5) << "frame " << f << ", atom " << k;
        EXPECT_NEAR(p.y, positions[k][1], 2e-5) << "frame " << f << ", atom " << k;
        EXPECT_NEAR(p.z, positions[k][2], 2e-5) << "frame " << f << ", atom " << k;
        EXPECT_EQ(frame.atoms[k].atomicNumber, 6);
      }
      if (dimensions.empty()) {
        // Without a box the whole cell must equal a default one, periodic flags included.
        EXPECT_EQ(frame.cell, Cell{}) << "frame " << f;
      } else {
        const Cell& cell = frame.cell;
        // Follows the order of MDAnalysis's dimensions: three lengths, then alpha between b and c,
        // beta between a and c, gamma between a and b. For the triclinic box that is 30, 31, 32,
        // 80, 95, 110. Lengths and angles do not depend on how the cell is oriented, so the
        // vectors themselves are not compared.
        const double ours[6] = {length(cell.a), length(cell.b), length(cell.c), angleBetween(cell.b, cell.c),
                                angleBetween(cell.a, cell.c), angleBetween(cell.a, cell.b)};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(ours[k], dimensions[k], 2e-5) << "frame " << f << ", box " << k;
        EXPECT_EQ(cell.pbc, (std::array<bool, 3>{true, true, true}));
      }
      ++f;
    }
    // Fails if the reader stops before the last frame.
    EXPECT_EQ(f, expected.size());
  }
}

// Checks that atom names in a .gro file become the right elements where the first letter alone
// would mislead: CL is chlorine, not carbon, and NA is sodium, not nitrogen.
TEST(MdanalysisAgreement, GromacsIonsTakeTheElementsMdanalysisGuesses) {
  TempDir dir;
  py::dict scope;
  // The script opens this same file through the global `path`.
  scope["path"] = dir.write("salt.gro",
                            "salt water\n9\n    1SOL     OW    1   0.126   1.624   1.679\n"
                            "    1SOL    HW1    2   0.190   1.661   1.747\n    1SOL    HW2    3   0.177   1.568   1.613\n"
                            "    2CL      CL    4   1.000   1.000   1.000\n    3NA      NA    5   2.000   1.000   1.000\n"
                            "    4MG      MG    6   2.000   2.000   1.000\n    5ZN      ZN    7   2.000   2.000   2.000\n"
                            "    6K        K    8   0.500   2.000   2.000\n    7BR      BR    9   0.500   0.500   2.000\n"
                            "   3.00000   3.00000   3.00000\n");
  runPythonScript(R"(
import warnings
warnings.simplefilter("ignore")
import MDAnalysis as mda
from MDAnalysis.topology.guessers import guess_atom_element
from ase.data import atomic_numbers
u = mda.Universe(path)
numbers = [atomic_numbers[guess_atom_element(name).capitalize()] for name in u.atoms.names]
)",
                  scope);
  const auto expected = scope["numbers"].cast<std::vector<std::int32_t>>();
  // Pins MDAnalysis's own guesses first, so that a change in them shows up here and not as a
  // mismatch of the reader. The names OW, HW1, HW2, CL, NA, MG, ZN, K and BR map to these numbers
  // in file order.
  ASSERT_EQ(expected, (std::vector<std::int32_t>{8, 1, 1, 17, 11, 12, 30, 19, 35}));
  const auto frames = openTrajectory(scope["path"].cast<std::string>(), {}, nullptr);
  Structure frame;
  ASSERT_TRUE(frames->next(frame));
  std::vector<std::int32_t> numbers;
  for (const Atom& atom : frame.atoms) numbers.push_back(atom.atomicNumber);
  // Comparing whole vectors also checks the number and order of the atoms.
  EXPECT_EQ(numbers, expected);
}

// MDAnalysis starts the packing one past the last size of the table when consecutive atoms lie
// more than 2^24 precision units apart; the sizes shrink from there where atoms come close.
TEST(MdanalysisAgreement, XtcOfAtomsFartherApartThanTheTableOfSizes) {
  // In the first frame x jumps by about 180000 Å between neighbours, which is 18000 nm or
  // 18,000,000 units at 1000 units per nm, above 2^24 = 16,777,216. The second frame keeps those
  // jumps for its first 20 atoms and places the other 20 in steps of 0.9 Å along each axis, so the
  // packing has to move from the largest sizes to small ones.
  TempDir dir;
  py::dict scope;
  scope["dir"] = dir.path().string();
  runPythonScript(R"(
import struct
import warnings
import numpy as np
warnings.simplefilter("ignore")
import MDAnalysis as mda
from MDAnalysis.coordinates.XTC import XTCWriter

n = 40
with open(f"{dir}/top.extxyz", "w") as top:
    top.write(f"{n}\n\n" + "C 0 0 0\n" * n)
pos = np.zeros((n, 3), dtype=np.float32)
for i in range(n):
    pos[i] = [(i % 2) * 180000.0 + i, 2.0 * i, 0.5 * i]
close = pos.copy()
close[20:] = [50.0, 50.0, 50.0] + np.arange(60, dtype=np.float32).reshape(20, 3) * 0.3
u = mda.Universe.empty(n, trajectory=True)
u.dimensions = [10, 10, 10, 90, 90, 90]
name = f"{dir}/far.xtc"
with XTCWriter(name, n) as w:
    for frame in (pos, close):
        u.atoms.positions = frame
        w.write(u)
first = struct.unpack(">i", open(name, "rb").read()[84:88])[0]
read = mda.Universe.empty(n)
read.load_new(name)
expected = [ts.positions.astype(float).tolist() for ts in read.trajectory]
)",
                  scope);
  // `first` is the big-endian integer at byte 84 of the file, the size index the first frame's
  // packing starts from. Without the value 73 the file would not exercise the case this test is
  // for, so the test stops here.
  ASSERT_EQ(scope["first"].cast<int>(), 73);
  const auto expected = scope["expected"].cast<std::vector<std::vector<std::vector<double>>>>();
  TrajectoryRequest request;
  request.topology = dir.file("top.extxyz");
  const auto frames = openTrajectory(dir.file("far.xtc"), request, nullptr);
  Structure frame;
  std::size_t f = 0;
  // `f` advances only after a frame has been compared, so after the loop it is the number of
  // frames read.
  for (; frames->next(frame); ++f) {
    ASSERT_LT(f, expected.size());
    ASSERT_EQ(frame.atoms.size(), expected[f].size());
    for (std::size_t k = 0; k < frame.atoms.size(); ++k) {
      const Vec3& p = frame.atoms[k].position;
      // Near 180000 neighbouring float32 values are 2^-6 = 0.0156 apart, so x needs a tolerance of
      // 2e-2. The other two coordinates stay below 80 and keep the narrow one.
      EXPECT_NEAR(p.x, expected[f][k][0], 2e-2) << "frame " << f << ", atom " << k;
      EXPECT_NEAR(p.y, expected[f][k][1], 2e-5) << "frame " << f << ", atom " << k;
      EXPECT_NEAR(p.z, expected[f][k][2], 2e-5) << "frame " << f << ", atom " << k;
    }
  }
  EXPECT_EQ(f, expected.size());
}

}  // namespace
}  // namespace tarvelo::test
