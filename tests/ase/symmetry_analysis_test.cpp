/*
 * Checks symmetry analysis and cell standardization against known crystals and against spglib
 * called directly from Python. The direct calls receive the same exported Atoms object and
 * symmetry tolerance, so their results can be compared exactly. The two operations report problems
 * differently: analyzeSymmetry returns an object with its error text filled in, while
 * standardizeCell throws. Both have a test that goes through missing cells, empty structures,
 * non-finite values and bad tolerances.
 */
#include "tarvelo/ase/symmetry_analysis.hpp"

#include "script_fixture.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::atomsObjectFromStructure;
using tarvelo::core::detail::runPythonScript;
using tarvelo::core::detail::structureFromAtoms;
namespace {

Structure bulkOf(const std::string& call) {
  return structureFromScript("\nfrom ase.build import bulk\natoms = " + call + "\n");
}

// Two layers at heights 0.25 and 0.75 share the corner position, while their second atoms sit at
// different places in the plane. That leaves two kinds of carbon site, which the analysis has to
// tell apart.
Structure graphite() {
  return structureFromScript(R"(
    from ase import Atoms
    atoms = Atoms("C4", scaled_positions=[(0, 0, 0.25), (1/3, 2/3, 0.25), (0, 0, 0.75), (2/3, 1/3, 0.75)],
                  cell=[(2.464, 0, 0), (-1.232, 2.1339, 0), (0, 0, 6.711)], pbc=True)
  )");
}

/// spglib's dataset for the same structure, asked directly.
py::dict directDataset(const Structure& s, double symprec) {
  // The dict carries data both ways: the script reads its inputs from it as variables and leaves
  // its result there.
  py::dict scope;
  scope["atoms"] = atomsObjectFromStructure(s);
  scope["symprec"] = symprec;
  // Depending on its version, spglib returns a dict or an object with attributes, and the small
  // "get" function hides the difference. Values are turned into plain str, int and list so that
  // they can be cast to C++ types.
  runPythonScript(R"(
    import spglib
    d = spglib.get_symmetry_dataset((atoms.cell[:], atoms.get_scaled_positions(), atoms.numbers), symprec=symprec)
    get = (lambda k: d[k]) if isinstance(d, dict) else (lambda k: getattr(d, k))
    dataset = {"international": str(get("international")), "number": int(get("number")),
               "pointgroup": str(get("pointgroup")), "hall_number": int(get("hall_number")),
               "wyckoffs": [str(w) for w in get("wyckoffs")],
               "equivalent_atoms": [int(x) for x in get("equivalent_atoms")]}
  )",
                  scope);
  return scope["dataset"];
}

void expectMatchesSpglib(const SymmetryInfo& info, const Structure& s, double symprec) {
  const py::dict d = directDataset(s, symprec);
  // An empty error text is how a successful analysis is recognized.
  EXPECT_EQ(info.error, "");
  EXPECT_EQ(info.symbol, d["international"].cast<std::string>());
  EXPECT_EQ(info.number, d["number"].cast<int>());
  EXPECT_EQ(info.pointGroup, d["pointgroup"].cast<std::string>());
  EXPECT_EQ(info.hallNumber, d["hall_number"].cast<int>());
  EXPECT_EQ(info.wyckoffs, d["wyckoffs"].cast<std::vector<std::string>>());
  EXPECT_EQ(info.equivalentAtoms, d["equivalent_atoms"].cast<std::vector<int>>());
}

TEST(AnalyzeSymmetry, DiamondSilicon) {
  const Structure si = bulkOf("bulk('Si', 'diamond', a=5.431, cubic=True)");
  const SymmetryInfo info = analyzeSymmetry(si, 1e-5);
  EXPECT_EQ(info.symbol, "Fd-3m");
  EXPECT_EQ(info.number, 227);
  EXPECT_EQ(info.pointGroup, "m-3m");
  EXPECT_EQ(info.crystalSystem, "cubic");
  EXPECT_EQ(info.wyckoffs, std::vector<std::string>(8, "a"));
  // Each atom holds the index of the atom that represents its site. Eight zeros mean that all
  // atoms are equivalent to the first, which gives one distinct site.
  EXPECT_EQ(info.equivalentAtoms, std::vector<int>(8, 0));
  EXPECT_EQ(info.distinctSiteCount, 1);
  expectMatchesSpglib(info, si, 1e-5);
}

TEST(AnalyzeSymmetry, GraphiteAndRockSalt) {
  const Structure g = graphite();
  // The cell vector 2.1339 is rounded. An exact hexagonal lattice would need 2.464 * sqrt(3) / 2,
  // about 2.13389, so it is off by more than 1e-5 and a looser tolerance is used.
  const SymmetryInfo gi = analyzeSymmetry(g, 1e-3);
  EXPECT_EQ(gi.number, 194);
  EXPECT_EQ(gi.symbol, "P6_3/mmc");
  EXPECT_EQ(gi.crystalSystem, "hexagonal");
  EXPECT_EQ(gi.distinctSiteCount, 2);
  expectMatchesSpglib(gi, g, 1e-3);

  const Structure salt = bulkOf("bulk('NaCl', 'rocksalt', a=5.64, cubic=True)");
  const SymmetryInfo si = analyzeSymmetry(salt, 1e-5);
  EXPECT_EQ(si.number, 225);
  EXPECT_EQ(si.symbol, "Fm-3m");
  EXPECT_EQ(si.wyckoffs, (std::vector<std::string>{"a", "b", "a", "b", "a", "b", "a", "b"}));
  // Sodium and chlorine alternate in the list, so each atom points back to index 0 or 1. Two
  // different representatives make two distinct sites.
  EXPECT_EQ(si.equivalentAtoms, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(si.distinctSiteCount, 2);
  expectMatchesSpglib(si, salt, 1e-5);
}

TEST(AnalyzeSymmetry, CrystalSystemsOfOneAtomLattices) {
  struct Case {
    Cell cell;
    int number;
    const char* system;
  };
  const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
  const double beta = 100 * M_PI / 180;
  // A rhombohedral cell: three vectors of equal length at 80° to each other.
  const double ca = std::cos(80 * M_PI / 180);
  // The second and third unit vectors are (ca, sin 80°, 0) and (ca, cx, z), and their product must
  // again be ca. Solving ca * ca + sin 80° * cx = ca gives cx, about 0.146, and z then follows
  // from the unit length.
  const double cx = (ca - ca * ca) / std::sin(80 * M_PI / 180);
  // With a single atom in the cell, the lattice alone decides the space group. The cubic case has
  // all periodic flags off and must still be recognized, so the flags play no part in the
  // analysis.
  const Case cases[] = {
      {{{3, 0, 0}, {0.4, 3.3, 0}, {0.7, 0.5, 3.9}, {true, true, true}}, 2, "triclinic"},
      {{{3, 0, 0}, {0, 3.5, 0}, {4 * std::cos(beta), 0, 4 * std::sin(beta)}, {true, true, true}},
       10,
       "monoclinic"},
      {{{3, 0, 0}, {0, 3.5, 0}, {0, 0, 4}, {true, true, true}}, 47, "orthorhombic"},
      {{{3, 0, 0}, {0, 3, 0}, {0, 0, 4}, {true, true, true}}, 123, "tetragonal"},
      {{{3, 0, 0},
        {3 * ca, 3 * std::sin(80 * M_PI / 180), 0},
        {3 * ca, 3 * cx, 3 * std::sqrt(1 - ca * ca - cx * cx)},
        {true, true, true}},
       166,
       "trigonal"},
      {{{3, 0, 0}, {-3 * c60, 3 * s60, 0}, {0, 0, 5}, {true, true, true}}, 191, "hexagonal"},
      {{{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {false, false, false}}, 221, "cubic"},
  };
  for (const Case& c : cases) {
    Structure s;
    s.addAtom({29, {0, 0, 0}});
    s.cell = c.cell;
    const SymmetryInfo info = analyzeSymmetry(s, 1e-5);
    // The error text is added to the output, because a failed analysis would otherwise show up
    // only as the number 0.
    EXPECT_EQ(info.number, c.number) << c.system << " " << info.error;
    EXPECT_EQ(info.crystalSystem, c.system) << c.number;
    EXPECT_EQ(info.distinctSiteCount, 1);
  }
}

TEST(AnalyzeSymmetry, ProblemsComeBackAsErrors) {
  const Structure si = bulkOf("bulk('Si', 'diamond', a=5.431)");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  Structure noCell = si;
  noCell.cell = Cell{};
  Structure empty;
  empty.cell = si.cell;
  Structure nanPosition = si;
  nanPosition.atoms[1].position.z = nan;
  // An infinite entry that still gives the cell a (infinite) volume.
  Structure infCell;
  // The other two vectors are ordinary, so only the infinite entry can be the cause of the error.
  infCell.addAtom({29, {0, 0, 0}});
  infCell.cell = {{inf, 0, 0}, {0, 3, 0}, {0, 0, 3}, {true, true, true}};
  // This guards the fixture itself. If the cell had no volume, the case would end in "no unit
  // cell" and the check for non-finite values would not be reached.
  ASSERT_TRUE(infCell.cell.hasVolume());
  Structure nanCell = si;
  // Unlike the infinite entry, a NaN makes the cell count as missing, so the expected message is
  // "no unit cell" and not the one about non-finite values.
  nanCell.cell.b.y = nan;

  struct Case {
    const char* name;
    // Points at the structures above, which therefore have to stay alive and unchanged while the
    // table is used.
    const Structure* structure;
    double symprec;
    const char* error;
  };
  const Case cases[] = {
      {"no cell", &noCell, 1e-5, "no unit cell"},
      {"NaN cell", &nanCell, 1e-5, "no unit cell"},
      {"empty", &empty, 1e-5, "symmetry detection failed"},
      {"NaN position", &nanPosition, 1e-5, "non-finite atom position or cell vector"},
      {"infinite cell", &infCell, 1e-5, "non-finite atom position or cell vector"},
      {"zero tolerance", &si, 0.0, "symmetry tolerance must be a positive finite number"},
      {"negative tolerance", &si, -1e-3, "symmetry tolerance must be a positive finite number"},
      {"NaN tolerance", &si, nan, "symmetry tolerance must be a positive finite number"},
      {"huge tolerance", &si, 10.0, "symmetry detection failed"},
  };
  // On an error, the result fields must stay empty or zero, so that a caller cannot pick up half
  // of an analysis. A tolerance of 10 passes the argument check, being positive and finite, and
  // fails only in the detection.
  for (const Case& c : cases) {
    const SymmetryInfo info = analyzeSymmetry(*c.structure, c.symprec);
    EXPECT_EQ(info.error, c.error) << c.name;
    EXPECT_EQ(info.number, 0) << c.name;
    EXPECT_TRUE(info.symbol.empty()) << c.name;
    EXPECT_TRUE(info.wyckoffs.empty()) << c.name;
    EXPECT_TRUE(info.equivalentAtoms.empty()) << c.name;
    EXPECT_EQ(info.distinctSiteCount, 0) << c.name;
  }
}

/// spglib.standardize_cell on the same structure, converted back the same way.
Structure directStandardized(const Structure& s, bool toPrimitive, bool noIdealize, double symprec) {
  py::dict scope;
  scope["atoms"] = atomsObjectFromStructure(s);
  scope["symprec"] = symprec;
  scope["to_primitive"] = toPrimitive;
  // The sense of this flag is the reverse of the one standardizeCell takes: true here means the
  // measured shape is kept.
  scope["no_idealize"] = noIdealize;
  // spglib returns a lattice, fractional positions and atomic numbers. They are put into a new
  // Atoms object that is periodic in all directions, so the result can go through the normal
  // conversion.
  runPythonScript(R"(
    import spglib
    from ase import Atoms
    lattice, scaled, numbers = spglib.standardize_cell(
        (atoms.cell[:], atoms.get_scaled_positions(), atoms.numbers),
        to_primitive=to_primitive, no_idealize=no_idealize, symprec=symprec)
    atoms = Atoms(numbers=numbers, scaled_positions=scaled, cell=lattice, pbc=True)
  )",
                  scope);
  return structureFromAtoms(scope["atoms"]);
}

// The comparison is exact, since both sides come from the same spglib call with the same input.
// The size check keeps the loop from indexing past the shorter list.
void expectSameStructure(const Structure& actual, const Structure& expected) {
  ASSERT_EQ(actual.atoms.size(), expected.atoms.size());
  for (std::size_t i = 0; i < actual.atoms.size(); ++i) {
    EXPECT_EQ(actual.atoms[i].atomicNumber, expected.atoms[i].atomicNumber) << i;
    EXPECT_EQ(actual.atoms[i].position, expected.atoms[i].position) << i;
  }
  EXPECT_EQ(actual.cell, expected.cell);
}

TEST(StandardizeCell, PrimitiveAndConventionalSilicon) {
  Structure conventional = bulkOf("bulk('Si', 'diamond', a=5.431, cubic=True)");
  conventional.cell.pbc = {true, false, false};  // not consulted; the result is periodic everywhere
  const Structure primitive = standardizeCell(conventional, true, true, 1e-5);
  EXPECT_EQ(primitive.atoms.size(), 2u);
  // The conventional cell holds 8 atoms and the primitive one 2, so the volume drops to a quarter,
  // from about 160.2 to 40.05.
  EXPECT_NEAR(primitive.cell.volume(), conventional.cell.volume() / 4, 1e-9);
  EXPECT_EQ(primitive.cell.pbc, (std::array<bool, 3>{true, true, true}));
  expectSameStructure(primitive, directStandardized(conventional, true, false, 1e-5));

  // The opposite direction: the 2-atom cell has to grow back to the conventional 8 atoms and the
  // full volume.
  const Structure back = standardizeCell(bulkOf("bulk('Si', 'diamond', a=5.431)"), false, true, 1e-5);
  EXPECT_EQ(back.atoms.size(), 8u);
  EXPECT_NEAR(back.cell.volume(), conventional.cell.volume(), 1e-9);
  EXPECT_TRUE(back.scalarArrays.empty());
  EXPECT_TRUE(back.vectorArrays.empty());
}

TEST(StandardizeCell, IdealizeFlagReachesSpglib) {
  Structure rattled = bulkOf("bulk('NaCl', 'rocksalt', a=5.64, cubic=True)");
  // The shifts of 0.003 and 0.002 stay below the tolerance of 1e-2, so the symmetry is still
  // found, yet they are large enough for idealizing to change the cell.
  rattled.atoms[3].position.x += 0.003;
  rattled.cell.b.y += 0.002;
  for (const bool idealize : {true, false}) {
    SCOPED_TRACE(idealize);
    // The flag is negated for the direct call because spglib asks whether to skip idealizing.
    expectSameStructure(standardizeCell(rattled, false, idealize, 1e-2),
                        directStandardized(rattled, false, !idealize, 1e-2));
  }
  // Matching the direct call is not enough by itself: if the flag had no effect on this input, a
  // lost argument would go unnoticed. The two cells therefore have to differ.
  EXPECT_NE(standardizeCell(rattled, false, true, 1e-2).cell,
            standardizeCell(rattled, false, false, 1e-2).cell);
}

TEST(StandardizeCell, Failures) {
  // Returns the error text, or "no error" if nothing was thrown. That text matches none of the
  // expectations, so a missing exception fails the check.
  const auto messageOf = [](const Structure& s, double symprec) {
    try {
      standardizeCell(s, true, true, symprec);
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  const Structure si = bulkOf("bulk('Si', 'diamond', a=5.431)");
  Structure noCell = si;
  noCell.cell = Cell{};
  EXPECT_EQ(messageOf(noCell, 1e-5), "Cell standardization needs a defined periodic unit cell.");

  Structure empty;
  empty.cell = si.cell;
  // This structure has a valid cell and tolerance and no position that could be non-finite, so it
  // passes the argument checks and fails in spglib. The message then has a context line followed
  // by the reason, while the argument checks give a single sentence.
  const std::string failed = messageOf(empty, 1e-5);
  EXPECT_EQ(failed.rfind("Cell standardization failed (is spglib installed?):\n", 0), 0u) << failed;
  EXPECT_NE(failed.find("spglib.standardize_cell failed (symmetry undetectable at this tolerance?)"),
            std::string::npos)
      << failed;

  Structure nanPosition = si;
  nanPosition.atoms[0].position.x = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(messageOf(nanPosition, 1e-5),
            "Cell standardization needs finite atom positions and cell vectors.");
  // NaN needs its own case because every ordered comparison with it is false, so a plain test for
  // "not above zero" written as symprec <= 0 would let it through.
  for (const double symprec : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(messageOf(si, symprec), "Cell standardization needs a positive finite symmetry tolerance.")
        << symprec;
}

}  // namespace
}  // namespace tarvelo::test
