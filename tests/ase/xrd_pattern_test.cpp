/*
 * Compares simulateXrd with ASE's XrDebye calculator, run on the same atoms, wavelength and angle
 * grid. The C++ side gets a Structure built by a script, while aseIntensities runs a script of its
 * own and returns the pattern as plain numbers. Most comparisons are exact, so both sides must
 * describe the atoms with identical digits. Other tests cover the choice between the "Iwasa" and
 * "Z" methods, repetition along periodic axes, unusual point counts and error messages.
 */
#include "tarvelo/ase/xrd_pattern.hpp"

#include "script_fixture.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;
namespace {

// AB-stacked graphite, four carbons.
Structure graphite() {
  // The scripts handed to aseIntensities for graphite repeat these numbers; change them together,
  // or the exact comparisons fail.
  return structureFromScript(R"(
    from ase import Atoms
    atoms = Atoms("C4", scaled_positions=[(0, 0, 0.25), (1/3, 2/3, 0.25), (0, 0, 0.75), (2/3, 1/3, 0.75)],
                  cell=[(2.464, 0, 0), (-1.232, 2.1339, 0), (0, 0, 6.711)], pbc=True)
  )");
}

// The script must stay the same as the one in the silicon test, whose intensities are compared
// exactly.
Structure silicon() {
  return structureFromScript(
      "\nfrom ase.build import bulk\natoms = bulk('Si', 'diamond', a=5.431, cubic=True)\n");
}

/// ase's own calculator on the script's "atoms", sampled on the same grid.
std::vector<double> aseIntensities(const std::string& atomsScript, const char* method, double wavelength,
                                   double first, double last, int points) {
  py::dict scope;
  // The first script leaves "atoms" in the scope, where the second one picks it up.
  runPythonScript(atomsScript, scope);
  scope["method"] = method;
  scope["wavelength"] = wavelength;
  // linspace includes both ends, so 61 points from 20 to 80 are spaced 60 / 60 = 1 degree apart.
  scope["grid"] = py::module_::import("numpy").attr("linspace")(first, last, points);
  runPythonScript(R"(
    from ase.utils.xrdebye import XrDebye
    xrd = XrDebye(atoms=atoms, wavelength=wavelength, method=method, warn=False)
    pattern = [float(v) for v in xrd.calc_pattern(x=grid, mode="XRD")]
  )",
                  scope);
  return scope["pattern"].cast<std::vector<double>>();
}

// Index of the first maximum; an empty vector gives 0, which is then not a valid index.
std::size_t strongest(const std::vector<double>& values) {
  return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

TEST(XrdPattern, GraphiteUsesTabulatedFormFactors) {
  const XrdPattern pattern = simulateXrd(graphite(), 61, 1, 1.5406, 20, 80);
  EXPECT_EQ(pattern.method, "Iwasa");
  ASSERT_EQ(pattern.twoTheta.size(), 61u);
  ASSERT_EQ(pattern.intensity.size(), 61u);
  EXPECT_EQ(pattern.twoTheta.front(), 20.0);
  EXPECT_EQ(pattern.twoTheta[1], 21.0);
  EXPECT_EQ(pattern.twoTheta.back(), 80.0);
  const std::vector<double> expected = aseIntensities(R"(
    from ase import Atoms
    atoms = Atoms("C4", scaled_positions=[(0, 0, 0.25), (1/3, 2/3, 0.25), (0, 0, 0.75), (2/3, 1/3, 0.75)],
                  cell=[(2.464, 0, 0), (-1.232, 2.1339, 0), (0, 0, 6.711)], pbc=True)
  )",
                                                      "Iwasa", 1.5406, 20, 80, 61);
  // Exact equality is intended: any difference in form factors, grid or atom positions should
  // show.
  EXPECT_EQ(pattern.intensity, expected);
}

TEST(XrdPattern, SiliconFallsBackToAtomicNumbers) {
  // ase's Waasmaier–Kirfel table has no silicon.
  const XrdPattern pattern = simulateXrd(silicon(), 41, 1, 1.5406, 20, 60);
  EXPECT_EQ(pattern.method, "Z");
  const std::vector<double> expected =
      aseIntensities("\nfrom ase.build import bulk\natoms = bulk('Si', 'diamond', a=5.431, cubic=True)\n",
                     "Z", 1.5406, 20, 60, 41);
  ASSERT_EQ(pattern.intensity.size(), expected.size());
  EXPECT_EQ(pattern.intensity, expected);
  EXPECT_EQ(strongest(pattern.intensity), strongest(expected));

  // One unknown atom among carbons is enough for the fallback.
  Structure mixed = graphite();
  // Atomic number 14 is silicon, placed in the middle of the list so that a check of the first
  // atom alone would miss it.
  mixed.atoms[2].atomicNumber = 14;
  EXPECT_EQ(simulateXrd(mixed, 3, 1, 1.5406, 20, 80).method, "Z");
  // Number 0 stands for no real element and has no tabulated form factor either.
  mixed.atoms[2].atomicNumber = 0;
  EXPECT_EQ(simulateXrd(mixed, 3, 1, 1.5406, 20, 80).method, "Z");
}

TEST(XrdPattern, RepetitionFollowsPeriodicAxes) {
  Structure sheet = graphite();
  // With the third axis not periodic, a count of 3 means a repetition of (3, 3, 1), that is 4 * 9
  // = 36 atoms.
  sheet.cell.pbc = {true, true, false};
  const std::string sheetScript =
      "\nfrom ase import Atoms\n"
      "atoms = Atoms('C4', scaled_positions=[(0, 0, 0.25), (1/3, 2/3, 0.25), (0, 0, 0.75), (2/3, 1/3, "
      "0.75)],\n"
      "              cell=[(2.464, 0, 0), (-1.232, 2.1339, 0), (0, 0, 6.711)], pbc=[True, True, False])\n";
  const std::vector<double> repeated =
      aseIntensities(sheetScript + "atoms = atoms.repeat((3, 3, 1))\n", "Iwasa", 1.5406, 20, 80, 7);
  const std::vector<double> single = aseIntensities(sheetScript, "Iwasa", 1.5406, 20, 80, 7);
  // If repetition left the pattern unchanged, the comparisons below could not tell repeated from
  // single.
  ASSERT_NE(repeated, single);
  EXPECT_EQ(simulateXrd(sheet, 7, 3, 1.5406, 20, 80).intensity, repeated);

  // Counts of 1 or less, read as signed 32-bit values, never repeat.
  for (std::uint64_t r : {static_cast<std::uint64_t>(0), static_cast<std::uint64_t>(1),
                          ~static_cast<std::uint64_t>(0), static_cast<std::uint64_t>(0xFFFF'FFFF'0000'0001)})
    EXPECT_EQ(simulateXrd(sheet, 7, r, 1.5406, 20, 80).intensity, single) << r;
  // The low 32 bits of this count are 3, so the bits above them are dropped and the sheet is
  // repeated as before.
  EXPECT_EQ(simulateXrd(sheet, 7, 0x1'0000'0003, 1.5406, 20, 80).intensity, repeated);

  // Without a cell there is nothing to repeat along.
  Structure molecule = sheet;
  // Resetting the cell also clears the periodic flags, while the Cartesian positions stay. The
  // script for ASE does the same to its atoms.
  molecule.cell = Cell{};
  const std::vector<double> free = aseIntensities(
      sheetScript + "atoms.set_cell(None)\natoms.set_pbc(False)\n", "Iwasa", 1.5406, 20, 80, 7);
  EXPECT_EQ(simulateXrd(molecule, 7, 3, 1.5406, 20, 80).intensity, free);
}

TEST(XrdPattern, PointCounts) {
  const Structure s = graphite();
  const XrdPattern one = simulateXrd(s, 1, 1, 1.5406, 30, 80);
  ASSERT_EQ(one.twoTheta.size(), 1u);
  // A single point lies at the start of the range; the end, 80, is not used.
  EXPECT_EQ(one.twoTheta[0], 30.0);
  EXPECT_EQ(one.intensity.size(), 1u);

  const XrdPattern none = simulateXrd(s, 0, 1, 1.5406, 30, 80);
  EXPECT_TRUE(none.twoTheta.empty());
  EXPECT_TRUE(none.intensity.empty());
  // The method depends on the elements, so it is reported even when there is nothing to sample.
  EXPECT_EQ(none.method, "Iwasa");

  // A descending grid is sampled as given.
  const XrdPattern descending = simulateXrd(s, 3, 1, 1.5406, 80, 20);
  // The step is (20 - 80) / 2 = -30, which gives 80, 50 and 20.
  EXPECT_EQ(descending.twoTheta, (std::vector<double>{80, 50, 20}));
}

TEST(XrdPattern, PythonFailuresCarryTheContext) {
  // Runs the body and requires a runtime_error that starts with the common context line and
  // contains the given Python reason somewhere after it.
  const auto expectFailure = [](auto body, const std::string& reason) {
    try {
      body();
      ADD_FAILURE() << "no error for " << reason;
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("XRD simulation failed:\n", 0), 0u) << message;
      EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
  };
  const Structure s = graphite();
  // All bits set reads as -1 when signed, and the negative number of points is refused on the
  // Python side.
  expectFailure([&] { simulateXrd(s, ~static_cast<std::uint64_t>(0), 1, 1.5406, 20, 80); },
                "must be non-negative");
  // Python raises an error when a float is divided by zero, so a zero wavelength gives an
  // exception and not infinite values.
  expectFailure([&] { simulateXrd(s, 3, 1, 0.0, 20, 80); }, "ZeroDivisionError");
}

TEST(XrdPattern, DegenerateStructuresGiveAPattern) {
  // Without atoms there is no element that lacks a form factor, so the method stays "Iwasa"; the
  // grid keeps its five points.
  Structure empty;
  empty.cell = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {true, true, true}};
  const XrdPattern nothing = simulateXrd(empty, 5, 2, 1.5406, 20, 80);
  EXPECT_EQ(nothing.method, "Iwasa");
  EXPECT_EQ(nothing.twoTheta.size(), 5u);
  EXPECT_EQ(nothing.intensity.size(), 5u);

  Structure broken = graphite();
  // One undefined coordinate spoils the distances to that atom, and NaN carries through the sum.
  // The result is a pattern of the usual length, not an error.
  broken.atoms[0].position.x = std::numeric_limits<double>::quiet_NaN();
  const XrdPattern nan = simulateXrd(broken, 5, 1, 1.5406, 20, 80);
  ASSERT_EQ(nan.intensity.size(), 5u);
  EXPECT_TRUE(std::isnan(nan.intensity[0]));
}

}  // namespace
}  // namespace tarvelo::test
