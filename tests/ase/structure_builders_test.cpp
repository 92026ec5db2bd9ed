/*
 * Checks the structure builders by making the same call directly in ase.build and comparing the
 * two results exactly. The reference call runs as a fixture script and passes through the same
 * Atoms conversion as other fixtures, so a difference points at how arguments are handed over.
 * Failures are checked for two parts: a fixed context line first, then the reason Python gave. The
 * supercell tests go further and cover matrices that are refused before ase is asked, and cells
 * with undefined lattice vectors.
 */
#include "tarvelo/ase/structure_builders.hpp"

#include "error_of.hpp"
#include "script_fixture.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

/// Same call made directly on ase.build, so only our plumbing is under test.
Structure direct(const std::string& call) {
  // The text is pasted behind "atoms = ", so it must be a single Python expression that uses one
  // of the imported names.
  return structureFromScript(
      "\nfrom ase.build import bulk, graphene, graphene_nanoribbon, mx2, nanotube\natoms = " + call + "\n");
}

// Values are compared without a tolerance, which works because both sides come out of the same ase
// calculation. The size check has to stop this helper before the loop indexes into both lists, but
// it does not stop the calling test.
void expectSameStructure(const Structure& actual, const Structure& expected) {
  ASSERT_EQ(actual.atoms.size(), expected.atoms.size());
  for (std::size_t i = 0; i < actual.atoms.size(); ++i) {
    EXPECT_EQ(actual.atoms[i].atomicNumber, expected.atoms[i].atomicNumber) << "atom " << i;
    EXPECT_EQ(actual.atoms[i].position, expected.atoms[i].position) << "atom " << i;
  }
  EXPECT_EQ(actual.cell, expected.cell);
}

// Searching backwards from position 0 can only match at the very start, so the context must open
// the message. The reason may stand anywhere after it, since the text around it comes from Python.
void expectPythonError(const std::string& message, const std::string& context, const std::string& reason) {
  EXPECT_EQ(message.rfind(context + ":\n", 0), 0u) << message;
  EXPECT_NE(message.find(reason), std::string::npos) << message;
}

Structure bulkOf(const std::string& call) { return direct(call); }

TEST(StructureBuilders, GrapheneSheetMatchesAse) {
  const Structure sheet = buildGrapheneSheet(2, 3, 2.46, 7.5);
  expectSameStructure(sheet, direct("graphene(a=2.46, size=(2, 3, 1), vacuum=7.5)"));
  // Two by three cells with two carbon atoms each give 12 atoms.
  EXPECT_EQ(sheet.atoms.size(), 12u);
  EXPECT_EQ(sheet.atoms[0].atomicNumber, 6);
  // The vacuum is added on both sides of a sheet that has no thickness of its own, so the cell
  // height is 2 * 7.5 = 15.
  EXPECT_NEAR(sheet.cell.c.z, 15.0, 1e-12);
  // A vacuum of 0 is still passed; ase then leaves the sheet without thickness.
  expectSameStructure(buildGrapheneSheet(1, 1, 2.5, 0), direct("graphene(a=2.5, size=(1, 1, 1), vacuum=0)"));
  // The negative size is not caught in C++. It reaches Python, and the reason found in the message
  // is Python's own.
  expectPythonError(errorOf([] { buildGrapheneSheet(-2, 3, 2.46, 5); }), "Failed to build graphene sheet",
                    "negative dimensions");
}

TEST(StructureBuilders, NanoribbonsMatchAse) {
  struct Case {
    bool zigzag;
    bool saturated;
    const char* call;
  };
  const Case cases[] = {
      {true, false, "graphene_nanoribbon(3, 2, type='zigzag', saturated=False, vacuum=6.0)"},
      {true, true, "graphene_nanoribbon(3, 2, type='zigzag', saturated=True, vacuum=6.0)"},
      {false, false, "graphene_nanoribbon(3, 2, type='armchair', saturated=False, vacuum=6.0)"},
      {false, true, "graphene_nanoribbon(3, 2, type='armchair', saturated=True, vacuum=6.0)"},
  };
  // The four cases cover both edge types with and without hydrogen, so two swapped boolean
  // arguments would show up as a mismatch.
  for (const Case& c : cases) {
    // The comparison happens inside a shared helper, so the trace is what tells which ribbon
    // failed.
    SCOPED_TRACE(c.call);
    const Structure ribbon = buildGrapheneNanoribbon(3, 2, c.zigzag, c.saturated, 6.0);
    expectSameStructure(ribbon, direct(c.call));
    // Saturated edges are closed with hydrogen, and an unsaturated ribbon holds carbon only. The
    // presence of atomic number 1 must therefore follow the flag.
    const bool hasHydrogen = std::any_of(ribbon.atoms.begin(), ribbon.atoms.end(),
                                         [](const Atom& a) { return a.atomicNumber == 1; });
    EXPECT_EQ(hasHydrogen, c.saturated);
  }
  // Zigzag and armchair ribbons of the same size differ, so the edge type did reach ase.
  EXPECT_NE(buildGrapheneNanoribbon(3, 2, true, false, 6.0).cell,
            buildGrapheneNanoribbon(3, 2, false, false, 6.0).cell);
  expectPythonError(errorOf([] { buildGrapheneNanoribbon(0, 0, true, false, 0); }),
                    "Failed to build graphene nanoribbon", "IndexError");
}

TEST(StructureBuilders, NanotubesMatchAse) {
  expectSameStructure(buildNanotube(6, 0, 2, 1.42, 5.0),
                      direct("nanotube(6, 0, length=2, bond=1.42, vacuum=5.0)"));
  const Structure armchair = buildNanotube(4, 4, 1, 1.40, 0);
  expectSameStructure(armchair, direct("nanotube(4, 4, length=1, bond=1.40, vacuum=0.0)"));
  // A (4, 4) tube has 4 * 4 = 16 atoms in one repeat unit along its axis.
  EXPECT_EQ(armchair.atoms.size(), 16u);
  // The tube axis is the third cell vector, so that direction has to stay periodic even when no
  // vacuum is asked for.
  EXPECT_TRUE(armchair.cell.pbc[2]);

  // The hint in brackets is fixed text. It also appears for the negative length below, where only
  // the Python reason tells the real cause.
  const std::string context = "Failed to build nanotube (n, m must not both be zero)";
  expectPythonError(errorOf([] { buildNanotube(0, 0, 1, 1.42, 0); }), context, "ZeroDivisionError");
  expectPythonError(errorOf([] { buildNanotube(3, 3, -2, 1.42, 0); }), context, "ValueError");
}

TEST(StructureBuilders, Mx2LayerMatchesAse) {
  const Structure layer = buildMX2Layer("MoS2", "2H", 2, 2, 3.18, 3.19, 8.0);
  expectSameStructure(layer, direct("mx2(formula='MoS2', kind='2H', a=3.18, thickness=3.19, size=(2, 2, 1), "
                                    "vacuum=8.0)"));
  // A layer has three atoms per cell, so 2 * 2 cells give 12 atoms, and a third of them, 4, are
  // molybdenum (atomic number 42).
  ASSERT_EQ(layer.atoms.size(), 12u);
  EXPECT_EQ(std::count_if(layer.atoms.begin(), layer.atoms.end(),
                          [](const Atom& a) { return a.atomicNumber == 42; }),
            4);
  expectSameStructure(
      buildMX2Layer("WSe2", "1T", 1, 1, 3.3, 3.4, 0),
      direct("mx2(formula='WSe2', kind='1T', a=3.3, thickness=3.4, size=(1, 1, 1), vacuum=0.0)"));

  // The context is built from the formula and the kind as they were passed in, so the message
  // names them even when ase knows neither.
  expectPythonError(errorOf([] { buildMX2Layer("MoS2", "4X", 1, 1, 3.18, 3.19, 0); }),
                    "Failed to build MoS2 (4X)", "Structure not recognized");
  expectPythonError(errorOf([] { buildMX2Layer("Xq", "2H", 1, 1, 3.18, 3.19, 0); }),
                    "Failed to build Xq (2H)", "KeyError");
}

TEST(StructureBuilders, SurfaceSlabsMatchAse) {
  // Slabs are cut from the conventional cubic cells. The Miller indices refer to the axes of the
  // cell passed in, so a primitive cell would give another surface for the same indices.
  const Structure copper = bulkOf("bulk('Cu', 'fcc', a=3.61, cubic=True)");
  const Structure silicon = bulkOf("bulk('Si', 'diamond', a=5.43, cubic=True)");
  {
    const Structure slab = buildSurfaceSlab(copper, 1, 1, 1, 3, 10.0);
    expectSameStructure(slab, structureFromScript(R"(
      from ase.build import bulk, surface
      atoms = surface(bulk('Cu', 'fcc', a=3.61, cubic=True), (1, 1, 1), 3, vacuum=10.0)
    )"));
    // The cubic copper cell has 4 atoms, and three layers must hold more than that.
    EXPECT_GT(slab.atoms.size(), copper.atoms.size());
  }
  // No positive vacuum: the call carries no vacuum keyword, so ase's default applies.
  const Structure noVacuum = structureFromScript(R"(
    from ase.build import bulk, surface
    atoms = surface(bulk('Si', 'diamond', a=5.43, cubic=True), (1, 1, 0), 2)
  )");
  // Zero and a negative vacuum must both lead to the same slab as a call without the keyword.
  expectSameStructure(buildSurfaceSlab(silicon, 1, 1, 0, 2, 0), noVacuum);
  expectSameStructure(buildSurfaceSlab(silicon, 1, 1, 0, 2, -4), noVacuum);

  const std::string context = "Failed to cleave surface (is a bulk unit cell defined?)";
  // Only the cell is removed and the atoms stay, so the failure below can be put down to the
  // missing lattice.
  Structure noCell = copper;
  noCell.cell = Cell{};
  expectPythonError(errorOf([&] { buildSurfaceSlab(noCell, 1, 1, 1, 3, 10.0); }), context,
                    "undefined lattice vector");
  expectPythonError(errorOf([&] { buildSurfaceSlab(copper, 0, 0, 0, 3, 10.0); }), context,
                    "invalid surface type");
  expectPythonError(errorOf([&] { buildSurfaceSlab(copper, 1, 1, 1, -2, 10.0); }), context,
                    "negative dimensions");
}

TEST(StructureBuilders, SupercellsMatchAse) {
  const Structure silicon = bulkOf("bulk('Si', 'diamond', a=5.43)");
  // Each row gives a new lattice vector as a combination of the old ones. The determinant is (1 *
  // 1 + 1 * 1) * 2 = 4, so the 2 atoms of the primitive cell become 8 and the volume grows
  // fourfold.
  const Structure rotated = buildSupercell(silicon, {{{1, 1, 0}, {-1, 1, 0}, {0, 0, 2}}});
  expectSameStructure(rotated, structureFromScript(R"(
    from ase.build import bulk, make_supercell
    atoms = make_supercell(bulk('Si', 'diamond', a=5.43), [(1, 1, 0), (-1, 1, 0), (0, 0, 2)])
  )"));
  EXPECT_EQ(rotated.atoms.size(), 8u);
  EXPECT_NEAR(rotated.cell.volume(), 4 * silicon.cell.volume(), 1e-9);

  // The identity returns the input as ase hands it back.
  expectSameStructure(buildSupercell(silicon, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}), silicon);

  // A negative determinant goes to ase, which refuses it in this version.
  expectPythonError(errorOf([&] {
                      // Swapping the first two rows of the identity gives the determinant -1. Only
                      // a determinant of exactly 0 is refused before the call, so this matrix gets
                      // through to ase.
                      buildSupercell(silicon, {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}});
                    }),
                    "Failed to build non-diagonal supercell (is a unit cell defined?)", "SupercellError");
}

TEST(StructureBuilders, SingularSupercellIsRejectedBeforePython) {
  const std::string singular =
      "Supercell matrix is singular (determinant = 0): the three transformed lattice vectors are coplanar or "
      "collinear.";
  Structure silicon = bulkOf("bulk('Si', 'diamond', a=5.43)");
  // With ase.build made unimportable, reaching Python would give the context text instead.
  const py::dict modules = py::module_::import("sys").attr("modules");
  const py::object saved = modules["ase.build"];
  // A None entry in sys.modules makes Python raise an error on import of that name, even if the
  // module was loaded before.
  modules["ase.build"] = py::none();
  // The third row is the sum of the first two, so the three new vectors lie in one plane and the
  // determinant is 0.
  std::string message = errorOf([&] { buildSupercell(silicon, {{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}); });
  // This is the control: a matrix with determinant 2 passes the singularity check and must then
  // run into the blocked import. Without it, the test could not tell whether the block works.
  const std::string unimportable = errorOf([&] {
    buildSupercell(silicon, {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  });
  // The module table is shared by the whole process, so the entry is put back before any assertion
  // and before further builders run.
  modules["ase.build"] = saved;
  EXPECT_EQ(message, singular);
  EXPECT_EQ(unimportable.rfind("Failed to build non-diagonal supercell (is a unit cell defined?):\n", 0), 0u);

  // Terms of this size overflow 64-bit products; the determinant is still exactly 0.
  const std::int32_t big = 1 << 30;
  // The first two rows are equal, so the determinant is 0 whatever the size of the entries.
  // Expanded with b for big, the terms 3b² - 6b, -3b² + 3b and 3b cancel completely.
  EXPECT_EQ(errorOf([&] { buildSupercell(silicon, {{{big, big, 3}, {big, big, 3}, {1, 2, 3}}}); }), singular);
  // The structure here has neither atoms nor a cell, yet the matrix is still what gets reported.
  EXPECT_EQ(errorOf([&] { buildSupercell(Structure{}, {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}); }), singular);
}

// Copies along a zero lattice vector would all sit on the same positions, so the matrix must not
// repeat the structure along one, as repeating a structure may not.
TEST(StructureBuilders, SupercellAlongAnUndefinedLatticeVectorIsRefused) {
  Structure noCell;
  for (const double x : {0.0, 1.4, 2.8}) noCell.addAtom({6, {x, 0.0, 0.0}});
  Structure sheet = noCell;  // a layer with no third vector
  sheet.cell.a = {4.2, 0, 0};
  sheet.cell.b = {0, 3, 0};
  // The number that follows this text counts lattice vectors from 1, so "1" is a and "3" is c.
  const std::string refused =
      "Failed to build non-diagonal supercell (is a unit cell defined?):\nCannot repeat along undefined "
      "lattice "
      "vector ";
  const std::string stacked = ": the copies of the atoms would be stacked on their own positions.";
  const struct {
    const char* what;
    // A reference, so the structures above must outlive the table and stay unchanged while it is
    // in use.
    const Structure& input;
    SupercellMatrix matrix;
    std::string outcome;  // the error, or the number of atoms built
  } cases[] = {
      {"no cell, doubled along every axis",
       noCell,
       {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
       refused + "1" + stacked},
      {"no cell, doubled along c only", noCell, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, refused + "3" + stacked},
      {"no cell, a shear of determinant 1", noCell, {{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}}, "3 atoms"},
      {"no cell, the identity", noCell, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, "3 atoms"},
      {"a layer, doubled in its plane", sheet, {{{2, 0, 0}, {0, 2, 0}, {0, 0, 1}}}, "12 atoms"},
      {"a layer, sheared into c and back", sheet, {{{1, 0, 1}, {0, 1, 0}, {0, 0, 1}}}, "3 atoms"},
      {"a layer, doubled along c", sheet, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, refused + "3" + stacked},
      {"a layer, half a step along c", sheet, {{{1, 0, 1}, {0, 1, 0}, {0, 0, 2}}}, refused + "3" + stacked},
  };
  // What decides is whether copies would coincide, not whether a row mentions an undefined vector.
  // For the layer, (1, 0, 1) with (0, 0, 1) has determinant 1 and makes no second copy, so 3 atoms
  // remain. With (0, 0, 2) the determinant is 2, and the second copy would be shifted only along
  // the missing c.
  for (const auto& c : cases) {
    std::string outcome;
    // Success and refusal are both turned into text, so one assertion serves all cases. Doubling
    // the layer in its plane gives 4 copies of 3 atoms, reported as "12 atoms".
    try {
      outcome = std::to_string(buildSupercell(c.input, c.matrix).atoms.size()) + " atoms";
    } catch (const std::runtime_error& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }
}

TEST(StructureBuilders, OddInputReachesAseWithoutHarm) {
  // An empty structure with a cell gives an empty slab and an empty supercell.
  Structure empty;
  empty.cell = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {true, true, true}};
  EXPECT_TRUE(buildSurfaceSlab(empty, 1, 1, 1, 3, 5.0).atoms.empty());
  // The cell volume is 27 and the determinant is 2, so the empty supercell must still measure 54.
  const Structure emptySupercell = buildSupercell(empty, {{{1, 1, 0}, {0, 1, 0}, {0, 0, 2}}});
  EXPECT_TRUE(emptySupercell.atoms.empty());
  EXPECT_NEAR(emptySupercell.cell.volume(), 54.0, 1e-9);

  // A NaN position is carried through as NaN.
  Structure silicon = bulkOf("bulk('Si', 'diamond', a=5.43)");
  silicon.atoms[1].position.y = std::numeric_limits<double>::quiet_NaN();
  const Structure doubled = buildSupercell(silicon, {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  ASSERT_EQ(doubled.atoms.size(), 4u);
  // The copies of atom 1 sit at 1 and 3 if whole cells follow one another, or at 2 and 3 if copies
  // of one atom are kept together. The check passes with either order.
  EXPECT_TRUE(std::isnan(doubled.atoms[1].position.y) || std::isnan(doubled.atoms[3].position.y));

  // A NaN cell is no cell at all, so ase cannot cut a surface from it.
  silicon.cell.a.x = std::numeric_limits<double>::quiet_NaN();
  expectPythonError(errorOf([&] { buildSurfaceSlab(silicon, 1, 0, 0, 2, 5.0); }),
                    "Failed to cleave surface (is a bulk unit cell defined?)", "undefined lattice vector");
}

}  // namespace
}  // namespace tarvelo::test
