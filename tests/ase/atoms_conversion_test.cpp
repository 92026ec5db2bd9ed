/*
 * Checks the conversion between ase Atoms objects and Structure in both directions, using small
 * Python scripts as fixtures. A script leaves its object in "atoms", structureFromAtoms turns that
 * into a Structure, atomsObjectFromStructure goes the other way, and some tests chain the two to
 * see what survives a round trip. The array filter, storeAtomArray, is also driven directly with
 * differently shaped values. Scripts run in their own dict, so no Python variables pass between
 * tests, but the interpreter must already be running when a test body starts.
 */
#include "tarvelo/ase/detail/atoms_conversion.hpp"

#include "script_fixture.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/stl.h>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::atomsObjectFromStructure;
using tarvelo::core::detail::runPythonScript;
using tarvelo::core::detail::storeAtomArray;
using tarvelo::core::detail::structureFromAtoms;
namespace {

// The fixture mixes per-atom data that must be kept with entries that must be dropped.
// Three-column arrays arrive as vector arrays, and numeric arrays with one value per atom arrive
// as scalar arrays.
TEST(AtomsConversion, ArraysCalculatorResultsAndVelocities) {
  const py::object atoms = atomsFromScript(R"(
    import numpy as np
    from ase import Atoms
    from ase.calculators.singlepoint import SinglePointCalculator
    atoms = Atoms("CO2", positions=[(0, 0, 0), (1.2, 0, 0), (-1.2, 0, 0)],
                  cell=[[5, 0, 0], [0, 6, 0], [0, 0, 7]], pbc=[True, False, True])
    atoms.new_array("m", np.array([[3.0, 4.0, 0.0], [0, 0, 1], [0, 0, 0]]))
    atoms.new_array("charge", np.array([0.5, -0.25, -0.25]))
    atoms.new_array("tags_int", np.array([1, 2, 3]))
    atoms.new_array("label", np.array(["a", "b", "c"]))
    atoms.calc = SinglePointCalculator(atoms, energy=-12.5,
                                       forces=[[1, 0, 0], [0, 2, 0], [0, 0, 0]])
    atoms.set_velocities([[0.1, 0, 0], [0, 0, 0], [0, 0, 0]])
  )");
  const Structure s = structureFromAtoms(atoms);
  ASSERT_EQ(s.atoms.size(), 3u);
  EXPECT_EQ(s.atoms[1].atomicNumber, 8);
  EXPECT_EQ(s.atoms[1].position, (Vec3{1.2, 0, 0}));
  EXPECT_EQ(s.cell.b, (Vec3{0, 6, 0}));
  EXPECT_EQ(s.cell.pbc, (std::array<bool, 3>{true, false, true}));

  EXPECT_EQ(s.vectorArrays.at("m")[0], (Vec3{3, 4, 0}));
  // The script never sets this array. The conversion derives it from the rows of "m": (3, 4, 0)
  // gives sqrt(9 + 16) = 5, and the other two rows give 1 and 0.
  EXPECT_EQ(s.scalarArrays.at("|m|"), (std::vector<double>{5, 1, 0}));
  EXPECT_EQ(s.scalarArrays.at("charge"), (std::vector<double>{0.5, -0.25, -0.25}));
  // Integer input is stored as double, because scalar arrays have only that one element type.
  EXPECT_EQ(s.scalarArrays.at("tags_int"), (std::vector<double>{1, 2, 3}));
  // Forces belong to the calculator and not to the arrays of the Atoms object, so this shows that
  // calculator results are collected too.
  EXPECT_EQ(s.vectorArrays.at("forces")[1], (Vec3{0, 2, 0}));
  EXPECT_EQ(s.scalarArrays.at("|forces|")[1], 2.0);
  EXPECT_EQ(s.vectorArrays.at("velocities")[0].x, 0.1);
  // Numbers and positions already live in the atoms themselves, the energy is one value for the
  // whole structure, and the labels are strings, so none of them becomes a per-atom array.
  for (const char* absent : {"numbers", "positions", "energy", "label"})
    EXPECT_FALSE(s.hasArray(absent)) << absent;
}

TEST(AtomsConversion, ZeroVelocitiesAndUnknownSymbols) {
  const py::object atoms = atomsFromScript(R"(
    from ase import Atoms
    atoms = Atoms("H2", positions=[(0, 0, 0), (0.74, 0, 0)])
    atoms.set_velocities([[0, 0, 0], [0, 0, 0]])
  )");
  // Velocities that are all zero count as absent, so a structure at rest gets no array for them.
  EXPECT_FALSE(structureFromAtoms(atoms).hasArray("velocities"));

  Structure s;
  s.addAtom({0, {0, 0, 0}});
  s.addAtom({6, {1, 0, 0}});
  const py::object exported = atomsObjectFromStructure(s);
  // Atomic number 0 stands for an unknown element. It is exported as ase's placeholder symbol "X"
  // and must come back as 0.
  EXPECT_EQ(exported.attr("get_chemical_symbols")().cast<std::vector<std::string>>(),
            (std::vector<std::string>{"X", "C"}));
  EXPECT_EQ(structureFromAtoms(exported).atoms[0].atomicNumber, 0);
}

TEST(AtomsConversion, CellIsExportedOnlyWithVolume) {
  Structure s;
  s.addAtom({6, {0, 0, 0}});
  // The flags are set while the cell vectors are still at their defaults, which span no volume.
  // The export then drops the flags together with the cell.
  s.cell.pbc = {true, true, true};
  py::object atoms = atomsObjectFromStructure(s);
  EXPECT_EQ(atoms.attr("get_pbc")().attr("tolist")().cast<std::vector<bool>>(),
            (std::vector<bool>{false, false, false}));
  EXPECT_EQ(atoms.attr("cell").attr("volume").cast<double>(), 0.0);

  // This cell spans 2.46 * 2.13 * 10, about 52.4, so it is exported, and the mixed flags go with
  // it unchanged.
  s.cell = {{2.46, 0, 0}, {-1.23, 2.13, 0}, {0, 0, 10}, {true, true, false}};
  atoms = atomsObjectFromStructure(s);
  EXPECT_EQ(atoms.attr("get_pbc")().attr("tolist")().cast<std::vector<bool>>(),
            (std::vector<bool>{true, true, false}));
  const Structure back = structureFromAtoms(atoms);
  EXPECT_EQ(back.cell, s.cell);
}

TEST(AtomsConversion, ExportedArraysAndTheirRoundTrip) {
  Structure s;
  s.addAtom({6, {0, 0, 0}});
  s.addAtom({8, {1.2, 0, 0}});
  // The same name is used for a scalar and a vector array. An Atoms object has a single dict for
  // both, so only one can be exported: the one-dimensional result below shows that the scalar
  // array wins.
  s.setScalarArray("q", {1, 2});
  s.setVectorArray("q", {{1, 1, 1}, {2, 2, 2}});
  s.setVectorArray("velocities", {{0.3, 0.4, 0}, {0, 0, 0}});
  s.setScalarArray("|velocities|", {0.5, 0});
  s.setVectorArray("forces", {{1, 0, 0}, {0, 1, 0}});
  const py::object atoms = atomsObjectFromStructure(s);
  const py::dict arrays = atoms.attr("arrays");
  for (const char* name : {"q", "velocities", "forces"}) EXPECT_TRUE(arrays.contains(name)) << name;
  EXPECT_EQ(arrays["q"].attr("ndim").cast<int>(), 1);
  // Magnitudes are not exported. The import computes them again from the vectors, here sqrt(0.09 +
  // 0.16) = 0.5 for the first atom.
  EXPECT_FALSE(arrays.contains("|velocities|"));
  EXPECT_DOUBLE_EQ(atoms.attr("get_velocities")()[py::make_tuple(0, 1)].cast<double>(), 0.4);

  const Structure back = structureFromAtoms(atoms);
  EXPECT_EQ(back.vectorArrays.at("velocities"), s.vectorArrays.at("velocities"));
  EXPECT_EQ(back.scalarArrays.at("|velocities|"), (std::vector<double>{0.5, 0}));
  EXPECT_EQ(back.vectorArrays.at("forces"), s.vectorArrays.at("forces"));
  EXPECT_EQ(back.scalarArrays.at("q"), (std::vector<double>{1, 2}));
  EXPECT_EQ(back.vectorArrays.count("q"), 0u);
}

TEST(AtomsConversion, StoreAtomArrayKeepsOnlyPerAtomShapes) {
  Structure s;
  // Six atoms make the shapes below tell: "stress" has one value per atom and is kept, "matrix"
  // has three columns but only three rows, and "wide" has six rows but four columns.
  for (int i = 0; i < 6; ++i) s.addAtom({6, {static_cast<double>(i), 0, 0}});
  py::dict scope;
  runPythonScript(R"(
    import numpy as np
    stress = np.arange(6.0)
    matrix = np.eye(3)
    wide = np.zeros((6, 4))
    transposed = np.arange(18.0).reshape(3, 6).T
    energy = -3.0
    text = "not numbers"
  )",
                  scope);
  for (const char* name : {"stress", "matrix", "wide", "transposed", "energy", "text"})
    storeAtomArray(s, name, scope[name], s.atoms.size());
  EXPECT_EQ(s.scalarArrays.at("stress"), (std::vector<double>{0, 1, 2, 3, 4, 5}));
  // The counts are added up, so the sum is 0 only if every one of these arrays was left out.
  EXPECT_EQ(s.vectorArrays.count("wide") + s.vectorArrays.count("matrix") + s.scalarArrays.count("energy") +
                s.scalarArrays.count("text"),
            0u);
  // A non-contiguous view is read through its strides.
  EXPECT_EQ(s.vectorArrays.at("transposed")[1], (Vec3{1, 7, 13}));
}

TEST(AtomsConversion, ObjectsWithoutAtomsShapesAreRejected) {
  // Arguments of a stand-in object that answers like Atoms but with the wrong shapes.
  const char* cases[] = {
      R"(["C", "C"], np.zeros((2, 2)))",
      R"(["C", "C", "C"], np.zeros((2, 3)))",
      R"(["C"], np.zeros((1, 3)), cell=np.eye(2))",
      R"(["C"], np.zeros((1, 3)), pbc=np.array([True, False]))",
  };
  // Each case breaks one expectation: two coordinates per atom, two positions for three symbols, a
  // 2x2 cell, and two periodic flags in place of three.
  for (const char* arguments : cases) {
    // The case text becomes the argument list of the Fake constructor. That constructor accepts
    // any shape, so the error has to come from the conversion.
    const std::string script = R"(
      import numpy as np
      class Fake:
          def __init__(self, symbols, positions, cell=np.eye(3), pbc=np.array([True, True, True])):
              self.symbols, self.positions, self.cell, self.pbc = symbols, positions, cell, pbc
          def get_chemical_symbols(self): return self.symbols
          def get_positions(self): return self.positions
          def get_cell(self): return self.cell
          def get_pbc(self): return self.pbc
      atoms = Fake()" + std::string(arguments) +
                               ")\n";
    EXPECT_THROW(structureFromAtoms(atomsFromScript(script)), std::runtime_error) << arguments;
  }
}

}  // namespace
}  // namespace tarvelo::test
