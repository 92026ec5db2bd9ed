/*
 * Runs prepareDataset over small calculation outputs written into a temporary directory and checks
 * which frames survive, how they are counted and which labels they end up with. Counts, warnings
 * and frame records are compared directly in C++, while the Python atoms go back into the
 * fixture's scope, where a short script picks out values to cast. That scope comes from
 * writeCalculationOutputs, which therefore has to run first. The last two tests cover the lifetime
 * of the Python list a PreparedDataset holds.
 */
#include "tarvelo/dataset/dataset_preparation.hpp"
#include "tarvelo/python/detail/python_object_access.hpp"

#include "dataset_fixtures.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::borrowPythonObject;
using tarvelo::core::detail::runPythonScript;
namespace {

using tarvelo::test::TempDir;

// Takes a reference of its own, so the list stays valid after the dataset is gone.
// reinterpret_borrow does not check that the object really is a list.
py::list atomsOf(const PreparedDataset& dataset) {
  return py::reinterpret_borrow<py::list>(borrowPythonObject(dataset.atomsList, "test"));
}

/// The usual call: REF_ keys, labels required, duplicates removed, outliers flagged above 10 eV.
PreparedDataset prepare(const std::vector<DatasetSource>& sources, bool requireLabels = true,
                        bool removeDuplicates = true, const std::string& stressKey = "REF_stress",
                        double threshold = 10.0) {
  return prepareDataset(sources, "REF_energy", "REF_forces", stressKey, "Default", threshold, requireLabels,
                        removeDuplicates, true);
}

TEST(PrepareDataset, SourcesFramesAndSkips) {
  TempDir dir;
  writeCalculationOutputs(dir);
  // The bool asks for the whole trajectory: with true md.extxyz gives its three frames, with false
  // a source gives one. Good sources follow bad ones, so reading must go on after a failure.
  const std::vector<DatasetSource> sources = {
      {dir.file("md.extxyz"), "md", true, ""},
      {dir.file("missing.extxyz"), "missing", true, ""},
      {dir.file("sp.extxyz"), "water", false, ""},
      // A directory stands for an unreadable file: tests run as root, who reads any mode.
      {dir.path().string(), "directory", true, ""},
      {dir.file("garbage.xyz"), "garbage", true, ""},
      {dir.file("bare.extxyz"), "bare", true, ""},
      {dir.file("atom.extxyz"), "atom", true, ""},
  };
  // A threshold of 0 flags every frame, which shows the frame names.
  const PreparedDataset dataset = prepare(sources, true, true, "REF_stress", 0.0);
  // A source that yields nothing keeps its place with a zero; 3 + 1 + 1 makes the five frames
  // checked below.
  EXPECT_EQ(dataset.framesPerSource, (std::vector<int>{3, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(dataset.skippedCount, 4);  // missing, directory, garbage, and the unlabelled CO2
  EXPECT_EQ(dataset.duplicateCount, 0);
  ASSERT_EQ(dataset.frames.size(), 5u);
  EXPECT_EQ(py::len(atomsOf(dataset)), 5u);
  // The magnitude is compared, as these energies are all negative. Frames of a longer trajectory
  // are numbered from 1, while a single frame goes by the bare source name. H2 at -1 eV in total
  // gives -0.5 per atom.
  EXPECT_EQ(dataset.warnings, (std::vector<std::string>{
                                  "md frame 1: energy/atom -0.5 eV exceeds the 0 eV/atom threshold",
                                  "md frame 2: energy/atom -1 eV exceeds the 0 eV/atom threshold",
                                  "md frame 3: energy/atom -1.5 eV exceeds the 0 eV/atom threshold",
                                  "water: energy/atom -4.73333 eV exceeds the 0 eV/atom threshold",
                                  "atom: energy/atom -0.5 eV exceeds the 0 eV/atom threshold",
                              }));
  // Frames follow the source order: 0 to 2 are md, 3 is water, 4 is the atom. sourceIndex counts
  // failed sources too.
  const DatasetFrame& water = dataset.frames[3];
  EXPECT_EQ(water.sourceIndex, 2);
  EXPECT_TRUE(water.hasEnergy);
  EXPECT_DOUBLE_EQ(water.energyPerAtom, -14.2 / 3);
  EXPECT_EQ(water.species, (std::vector<std::string>{"H", "O"}));
  EXPECT_FALSE(water.isolatedAtom);
  EXPECT_TRUE(dataset.frames[4].isolatedAtom);
  EXPECT_EQ(dataset.frames[4].sourceIndex, 6);
}

TEST(PrepareDataset, OneFrameTrajectoryUsesTheBareName) {
  TempDir dir;
  writeCalculationOutputs(dir);
  // Read as a trajectory, the file still holds one frame, so no number appears. The threshold is 1
  // because 4.73 would stay below the usual 10.
  const PreparedDataset dataset = prepare({{dir.file("sp.extxyz"), "water", true, ""}}, true, true, "", 1.0);
  EXPECT_EQ(dataset.warnings,
            (std::vector<std::string>{"water: energy/atom -4.73333 eV exceeds the 1 eV/atom threshold"}));
}

TEST(PrepareDataset, SourceNamesAreTakenWhole) {
  TempDir dir;
  writeCalculationOutputs(dir);
  // ASE would read "md@1.extxyz" as frame "1.extxyz" of a file "md".
  std::filesystem::copy_file(dir.file("md.extxyz"), dir.file("md@1.extxyz"));
  // A lone 0xE9 byte is not valid UTF-8, so this name works only if it is passed on without being
  // decoded as such.
  std::filesystem::copy_file(dir.file("md.extxyz"), dir.file("md-\xe9.extxyz"));
  const PreparedDataset dataset =
      prepare({{dir.file("md@1.extxyz"), "at", true, ""}, {dir.file("md-\xe9.extxyz"), "latin1", false, ""}});
  // Zero skipped means that both odd names were opened. The copies have equal content, so the
  // single frame of the second repeats one of the first.
  EXPECT_EQ(dataset.skippedCount, 0);
  EXPECT_EQ(dataset.framesPerSource, (std::vector<int>{3, 0}));  // the second is a duplicate
  EXPECT_EQ(dataset.duplicateCount, 1);
}

TEST(PrepareDataset, LabelsFoundInInfoAndArraysAreWrittenUnderTheChosenKeys) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // "DFT_energy" holds a text, which is passed over for REF_energy.
  const PreparedDataset dataset =
      prepareDataset({{dir.file("ref.extxyz"), "methane", false, ""}}, "DFT_energy", "DFT_forces",
                     "DFT_stress", "", 10.0, true, true, true);
  ASSERT_EQ(dataset.frames.size(), 1u);
  EXPECT_DOUBLE_EQ(dataset.frames[0].energyPerAtom, -24.0 / 5);
  EXPECT_EQ(dataset.frames[0].species, (std::vector<std::string>{"C", "H"}));
  scope["frames"] = atomsOf(dataset);
  // The labels must sit in info and arrays, with no calculator left. The energy is copied to the
  // chosen key and also stays under REF_energy; adding 0.25 gives zero only if every force
  // component is -0.25.
  runPythonScript(R"(
    a = frames[0]
    labels = [a.calc is None, float(a.info['DFT_energy']), float(a.info['REF_energy']),
              float(np.abs(a.arrays['DFT_forces'] + 0.25).max()),
              [float(x) for x in a.info['DFT_stress']], 'config_type' in a.info]
  )",
                  scope);
  const auto labels = scope["labels"].cast<py::list>();
  EXPECT_TRUE(labels[0].cast<bool>());
  EXPECT_EQ(labels[1].cast<double>(), -24.0);
  EXPECT_EQ(labels[2].cast<double>(), -24.0);
  EXPECT_EQ(labels[3].cast<double>(), 0.0);
  EXPECT_EQ(labels[4].cast<std::vector<double>>(), (std::vector<double>{1, 2, 3, 0, 0, 0}));
  EXPECT_FALSE(labels[5].cast<bool>());  // no configuration type anywhere
}

TEST(PrepareDataset, EnergyFallbackKeysInOrder) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // Binary trajectories keep info as it was, without turning "energy" into a calculator.
  runPythonScript(R"(
    def frame(info):
        a = Atoms('N2', positions=[(0, 0, 0), (1.1, 0, 0)])
        a.info.update(info)
        a.new_array('REF_forces', np.zeros((2, 3)))
        return a
    write(at('energies.traj'), [frame({'energy': -7.0}),
                                frame({'REF_energy': -9.0, 'energy': 'n/a'}),
                                frame({'MY_energy': -4.0, 'energy': -7.0, 'REF_energy': -9.0}),
                                frame({'REF_energy': 'n/a'})])
  )",
                  scope);
  // Labels are not required, so the frame without a usable energy stays. Duplicate removal is off
  // because the four frames share one geometry.
  const PreparedDataset dataset = prepareDataset({{dir.file("energies.traj"), "n2", true, ""}}, "MY_energy",
                                                 "REF_forces", "", "", 10.0, false, false, false);
  ASSERT_EQ(dataset.frames.size(), 4u);
  // Half the energy used, as N2 has two atoms: -7 / 2, -9 / 2, -4 / 2. A text is not taken for an
  // energy, so the second frame uses REF_energy and the last has none and reports 0.0. In the
  // third the chosen key wins over both others.
  const double expected[] = {-3.5, -4.5, -2.0, 0.0};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(dataset.frames[i].energyPerAtom, expected[i]) << i;
  EXPECT_FALSE(dataset.frames[3].hasEnergy);
  scope["frames"] = atomsOf(dataset);
  runPythonScript("stored = [a.info.get('MY_energy') for a in frames[:3]]\n", scope);
  EXPECT_EQ(scope["stored"].cast<std::vector<double>>(), (std::vector<double>{-7.0, -9.0, -4.0}));
}

// ASE's new_array refuses a name that already exists, so storing under "forces" has to replace the
// array made when the file was read, with the values unchanged.
TEST(PrepareDataset, FramesThatAlreadyCarryTheForcesKeyArePreparedAgain) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // ase reads the forces of sp.extxyz both into the calculator and into arrays["forces"].
  const PreparedDataset dataset = prepareDataset({{dir.file("sp.extxyz"), "water", true, ""}}, "energy",
                                                 "forces", "stress", "", 10.0, true, true, true);
  ASSERT_EQ(dataset.frames.size(), 1u);
  scope["frames"] = atomsOf(dataset);
  runPythonScript("deviation = float(np.abs(frames[0].arrays['forces'] - water_forces).max())\n", scope);
  EXPECT_EQ(scope["deviation"].cast<double>(), 0.0);
}

TEST(PrepareDataset, UnlabelledFramesWhenLabelsAreNotRequired) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  const PreparedDataset dataset = prepare({{dir.file("bare.extxyz"), "co2", true, ""}}, false);
  EXPECT_EQ(dataset.skippedCount, 0);
  ASSERT_EQ(dataset.frames.size(), 1u);
  EXPECT_FALSE(dataset.frames[0].hasEnergy);
  EXPECT_EQ(dataset.frames[0].energyPerAtom, 0.0);
  EXPECT_TRUE(dataset.warnings.empty());
  scope["frames"] = atomsOf(dataset);
  // No placeholder labels are filled in: info holds just the default configuration type, and
  // arrays just the two ASE itself keeps.
  runPythonScript("keys = sorted(frames[0].info)\narrays = sorted(frames[0].arrays)\n", scope);
  EXPECT_EQ(scope["keys"].cast<std::vector<std::string>>(), (std::vector<std::string>{"config_type"}));
  EXPECT_EQ(scope["arrays"].cast<std::vector<std::string>>(),
            (std::vector<std::string>{"numbers", "positions"}));
}

TEST(PrepareDataset, StressOnlyWithAStressKey) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // sp.extxyz carries a stress in both rounds; an empty key means it is left off the prepared
  // frame.
  for (const std::string stressKey : {"", "REF_stress"}) {
    const PreparedDataset dataset =
        prepare({{dir.file("sp.extxyz"), "water", false, ""}}, true, true, stressKey);
    scope["frames"] = atomsOf(dataset);
    runPythonScript("has_stress = 'REF_stress' in frames[0].info\n", scope);
    EXPECT_EQ(scope["has_stress"].cast<bool>(), !stressKey.empty()) << stressKey;
  }
}

TEST(PrepareDataset, ExactDuplicatesAcrossSources) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // The binary trajectory keeps every bit, so a position one ulp away is another frame.
  runPythonScript(R"(
    a = read(at('md.extxyz'), index=0)
    b = a.copy()
    b.calc = SinglePointCalculator(b, energy=-1.0, forces=np.zeros((2, 3)))
    b.positions[1, 2] = np.nextafter(b.positions[1, 2], 10.0)
    write(at('near.traj'), [a, b])
  )",
                  scope);
  // "again" repeats all three md frames, and near.traj holds the first md frame once more plus the
  // moved one: 3 + 1 = 4 duplicates. The moved frame needs its own calculator, since ASE's copy()
  // drops it and a frame without labels would be skipped.
  const std::vector<DatasetSource> sources = {{dir.file("md.extxyz"), "md", true, ""},
                                              {dir.file("md.extxyz"), "again", true, ""},
                                              {dir.file("near.traj"), "near", true, ""}};
  const PreparedDataset removed = prepare(sources);
  EXPECT_EQ(removed.duplicateCount, 4);
  EXPECT_EQ(removed.framesPerSource, (std::vector<int>{3, 0, 1}));
  const PreparedDataset kept = prepare(sources, true, false);
  EXPECT_EQ(kept.duplicateCount, 0);
  EXPECT_EQ(kept.framesPerSource, (std::vector<int>{3, 3, 2}));
}

TEST(PrepareDataset, OutlierThresholdIsStrict) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // Two carbon atoms each: -30 / 2 has magnitude 15 and is flagged, -20 / 2 is exactly 10 and is
  // not. Different bond lengths keep the frames from being duplicates.
  runPythonScript(R"(
    for name, energy, bond in (('over', -30.0, 1.3), ('equal', -20.0, 1.4)):
        pair = Atoms('C2', positions=[(0, 0, 0), (bond, 0, 0)])
        pair.calc = SinglePointCalculator(pair, energy=energy, forces=np.zeros((2, 3)))
        write(at(name + '.extxyz'), pair, format='extxyz')
  )",
                  scope);
  const PreparedDataset dataset =
      prepare({{dir.file("over.extxyz"), "over", false, ""}, {dir.file("equal.extxyz"), "equal", false, ""}});
  EXPECT_EQ(dataset.warnings,
            (std::vector<std::string>{"over: energy/atom -15 eV exceeds the 10 eV/atom threshold"}));
  // A warning does not remove its frame.
  EXPECT_EQ(dataset.frames.size(), 2u);
  const PreparedDataset quiet = prepareDataset({{dir.file("over.extxyz"), "over", false, ""}}, "REF_energy",
                                               "REF_forces", "", "", 10.0, true, true, false);
  EXPECT_TRUE(quiet.warnings.empty());
}

TEST(PrepareDataset, ConfigurationTypePrecedence) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // The source type comes first, then the type stored in the frame, then the default; nullptr
  // means no config_type is written. The isolated flag follows the resulting type, not the atom
  // count: a lone atom typed "Bulk" is not isolated, and the match is case-sensitive.
  const struct {
    const char* file;
    const char* sourceType;
    const char* defaultType;
    const char* expected;
    bool isolated;
  } cases[] = {
      {"atom.extxyz", "Bulk", "Default", "Bulk", false},
      {"atom.extxyz", "", "Default", "IsolatedAtom", true},
      {"md.extxyz", "", "Default", "Default", false},
      {"md.extxyz", "", "", nullptr, false},
      {"md.extxyz", "isolatedatom", "", "isolatedatom", false},
      {"md.extxyz", "", "IsolatedAtom", "IsolatedAtom", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.sourceType + " " + c.defaultType);
    const PreparedDataset dataset =
        prepareDataset({{dir.file(c.file), "s", false, c.sourceType}}, "REF_energy", "REF_forces", "",
                       c.defaultType, 10.0, true, true, true);
    ASSERT_EQ(dataset.frames.size(), 1u);
    EXPECT_EQ(dataset.frames[0].isolatedAtom, c.isolated);
    scope["frames"] = atomsOf(dataset);
    runPythonScript("config = frames[0].info.get('config_type')\n", scope);
    if (c.expected)
      EXPECT_EQ(scope["config"].cast<std::string>(), c.expected);
    else
      EXPECT_TRUE(scope["config"].is_none());
  }
}

TEST(PrepareDataset, OtherPythonErrorsFailTheCall) {
  TempDir dir;
  writeCalculationOutputs(dir);
  // "numbers" is a per-atom array of another shape, so the forces cannot be stored there.
  try {
    // An unreadable source is merely skipped; an error while storing labels ends the whole call
    // instead.
    prepareDataset({{dir.file("sp.extxyz"), "water", false, ""}}, "REF_energy", "numbers", "", "", 10.0, true,
                   true, true);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    // rfind from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(std::string(error.what()).rfind("Failed to prepare dataset:\n", 0), 0u) << error.what();
  }
}

TEST(PreparedDatasetRecord, ReleasesItsListOnce) {
  TempDir dir;
  writeCalculationOutputs(dir);
  py::object list;
  {
    PreparedDataset dataset = prepare({{dir.file("md.extxyz"), "md", true, ""}});
    list = atomsOf(dataset);
    EXPECT_EQ(Py_REFCNT(list.ptr()), 2);
    // The move hands the dataset's reference over, so the count stays 2. If the moved-from record
    // released it as well, the count after the block would no longer be 1.
    const PreparedDataset moved = std::move(dataset);
    EXPECT_EQ(Py_REFCNT(list.ptr()), 2);
  }
  EXPECT_EQ(Py_REFCNT(list.ptr()), 1);
  EXPECT_EQ(py::len(list), 3u);
}

TEST(PreparedDatasetRecord, OutlivingTheInterpreterIsHarmless) {
  TempDir dir;
  writeCalculationOutputs(dir);
  // Destroyed at exit, after the test main has finalised the interpreter.
  static PreparedDataset survivor;
  // The static starts empty and is filled by assignment. Its destructor must not release a Python
  // reference once the interpreter is gone; no assertion covers that, a crash at exit would show
  // it.
  survivor = prepare({{dir.file("md.extxyz"), "md", true, ""}});
  EXPECT_EQ(survivor.frames.size(), 3u);
}

}  // namespace
}  // namespace tarvelo::test
