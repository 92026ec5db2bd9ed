/*
 * Writes labelled frames to files and reads them back through ASE to see that energies, forces,
 * stress and configuration types survive. writeTrainingSet goes from result files to one output
 * and reports bad inputs in its summary, while writeDatasetSplits takes frames already in memory
 * and spreads them by index over train, valid and test files. Errors on the output side are
 * thrown, and errorOf catches them so that the start of the message can be compared. The tests
 * also pin down when an existing file is left alone.
 */
#include "tarvelo/dataset/training_set_files.hpp"
#include "tarvelo/python/detail/python_object_access.hpp"

#include "dataset_fixtures.hpp"
#include "error_of.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::ownPythonObject;
using tarvelo::core::detail::runPythonScript;
namespace {

using tarvelo::test::readFile;
using tarvelo::test::TempDir;

TEST(WriteTrainingSet, LabelsSurviveUnderTheChosenKeys) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // The parent directory is made here because writeTrainingSet does not create it;
  // WriteFailureCarriesTheOutputPath shows the error that follows without it.
  const std::string output = dir.file("out/train.xyz");
  std::filesystem::create_directory(dir.file("out"));
  // An input that cannot be read is counted and named, and the others are still written. The last
  // two arguments accept frames without energy and append to the output.
  const TrainingSetSummary summary =
      writeTrainingSet({{dir.file("sp.extxyz"), "water", "Molecule"},
                        {dir.file("missing.extxyz"), "lost", ""},
                        {dir.file("atom.extxyz"), "oxygen", ""}},
                       output, "REF_energy", "REF_forces", "REF_stress", "Default", false, false);
  EXPECT_EQ(summary.writtenCount, 2);
  EXPECT_EQ(summary.failedCount, 1);
  EXPECT_EQ(summary.messages, (std::vector<std::string>{"lost: its result file could not be read"}));

  scope["output"] = output;
  runPythonScript(R"(
    back = read(output, index=':')
    w, o = back
    checks = [len(back), 'REF_forces' in o.arrays,
              w.info['REF_energy'], o.info['REF_energy'],
              float(np.abs(w.arrays['REF_forces'] - water_forces).max()),
              [float(x) for x in w.info['REF_stress']],
              w.info['config_type'], o.info['config_type']]
  )",
                  scope);
  const auto checks = scope["checks"].cast<py::list>();
  EXPECT_EQ(checks[0].cast<int>(), 2);
  EXPECT_TRUE(checks[1].cast<bool>());
  EXPECT_DOUBLE_EQ(checks[2].cast<double>(), -14.2);
  EXPECT_DOUBLE_EQ(checks[3].cast<double>(), -0.5);
  // Per-atom arrays pass through text with a limited number of decimals, so the forces get a
  // tolerance.
  EXPECT_LT(checks[4].cast<double>(), 1e-8);
  const auto stress = checks[5].cast<std::vector<double>>();
  const std::vector<double> expectedStress{0.1, 0.2, 0.3, 0.01, 0.02, 0.03};
  ASSERT_EQ(stress.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(stress[i], expectedStress[i], 1e-8);
  // The input's own type, then the default, which wins over the type stored in the file.
  EXPECT_EQ(checks[6].cast<std::string>(), "Molecule");
  EXPECT_EQ(checks[7].cast<std::string>(), "Default");
}

TEST(WriteTrainingSet, PathsAreTakenWhole) {
  TempDir dir;
  writeCalculationOutputs(dir);
  std::filesystem::copy_file(dir.file("sp.extxyz"), dir.file("sp@0.extxyz"));
  // ASE would take the part after "@" as a frame selection, and a lone 0xE9 is not valid UTF-8.
  // Input and output paths both have to arrive unchanged.
  const std::string output = dir.file("out@1-\xe9.extxyz");
  const TrainingSetSummary summary = writeTrainingSet({{dir.file("sp@0.extxyz"), "water", ""}}, output,
                                                      "REF_energy", "REF_forces", "", "", false, false);
  EXPECT_EQ(summary.writtenCount, 1) << (summary.messages.empty() ? "" : summary.messages[0]);
  EXPECT_TRUE(std::filesystem::exists(output));
}

TEST(WriteTrainingSet, MissingEnergy) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  const std::vector<TrainingInput> inputs = {{dir.file("bare.extxyz"), "co2", ""},
                                             {dir.file("md.extxyz"), "h2", ""}};

  const TrainingSetSummary strict =
      writeTrainingSet(inputs, dir.file("strict.xyz"), "REF_energy", "REF_forces", "", "", false, false);
  EXPECT_EQ(strict.writtenCount, 1);
  EXPECT_EQ(strict.messages, (std::vector<std::string>{"co2: no energy was reported"}));

  // Accepting a missing energy writes the CO2 frame without any energy key, not with a zero. The
  // output follows the input order, so present is false, then true.
  const TrainingSetSummary lenient =
      writeTrainingSet(inputs, dir.file("lenient.xyz"), "REF_energy", "REF_forces", "", "", true, false);
  EXPECT_EQ(lenient.writtenCount, 2);
  EXPECT_EQ(lenient.failedCount, 0);
  scope["output"] = dir.file("lenient.xyz");
  runPythonScript(R"(
    back = read(output, index=':')
    present = ['REF_energy' in a.info for a in back]
    # read with the path alone takes the last frame of a trajectory
    energy = back[1].info['REF_energy']
  )",
                  scope);
  EXPECT_EQ(scope["present"].cast<std::vector<bool>>(), (std::vector<bool>{false, true}));
  EXPECT_DOUBLE_EQ(scope["energy"].cast<double>(), -3.0);
}

TEST(WriteTrainingSet, NothingToWriteTouchesNoFile) {
  TempDir dir;
  writeCalculationOutputs(dir);
  // One input fails on reading, the other on its missing energy, so no frame is left to write.
  const std::vector<TrainingInput> failing = {{dir.file("missing.extxyz"), "lost", ""},
                                              {dir.file("bare.extxyz"), "co2", ""}};
  const TrainingSetSummary none =
      writeTrainingSet(failing, dir.file("new.xyz"), "REF_energy", "REF_forces", "", "", false, false);
  EXPECT_EQ(none.writtenCount, 0);
  EXPECT_EQ(none.failedCount, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.xyz")));

  // Append is off, yet the old content must stay: the file is replaced only when there is
  // something to write.
  const std::string older = dir.write("older.xyz", "kept as it was\n");
  writeTrainingSet(failing, older, "REF_energy", "REF_forces", "", "", false, false);
  EXPECT_EQ(readFile(older), "kept as it was\n");
}

TEST(WriteTrainingSet, AppendsOrReplaces) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  const std::string output = dir.file("set.xyz");
  const std::vector<TrainingInput> one = {{dir.file("atom.extxyz"), "oxygen", ""}};
  // The first round starts the file and the next two add to it, which makes 3 frames. The frame is
  // the same each time; duplicates are not removed here.
  for (const bool append : {false, true, true})
    writeTrainingSet(one, output, "E", "F", "", "", false, append);
  scope["output"] = output;
  runPythonScript("count = len(read(output, index=':'))\n", scope);
  EXPECT_EQ(scope["count"].cast<int>(), 3);
  writeTrainingSet(one, output, "E", "F", "", "", false, false);
  runPythonScript("count = len(read(output, index=':'))\n", scope);
  EXPECT_EQ(scope["count"].cast<int>(), 1);
}

TEST(WriteTrainingSet, WriteFailureCarriesTheOutputPath) {
  TempDir dir;
  writeCalculationOutputs(dir);
  // The input is readable, so the failure comes from the output path. It is thrown, unlike a bad
  // input, which the summary counts.
  const std::string output = dir.file("no/such/dir/set.xyz");
  const std::string message = errorOf([&] {
    writeTrainingSet({{dir.file("atom.extxyz"), "oxygen", ""}}, output, "E", "F", "", "", false, false);
  });
  EXPECT_EQ(message.rfind("Failed to write training set '" + output + "':\n", 0), 0u) << message;
}

TEST(WriteDatasetSplits, PreparedFramesRoundTrip) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  const PreparedDataset dataset =
      prepareDataset({{dir.file("sp.extxyz"), "water", true, "Molecule"},
                      {dir.file("md.extxyz"), "md", true, ""},
                      {dir.file("ref.extxyz"), "methane", true, ""}},
                     "REF_energy", "REF_forces", "REF_stress", "Default", 10.0, true, true, true);
  ASSERT_EQ(dataset.frames.size(), 5u);  // water, md 1-3, methane
  // The test creates neither level of this path; writeDatasetSplits makes the directories itself.
  const std::string splits = dir.file("splits/run1");
  // The indices point into dataset.frames. Their order is kept in the file, so 1, 0, 4 gives H2,
  // H2O, CH4, and a repeated index is written again, so {3, 3} counts as 2.
  const SplitCounts counts = writeDatasetSplits(dataset, {1, 0, 4}, {2}, {3, 3}, splits);
  EXPECT_EQ(counts.trainCount, 3);
  EXPECT_EQ(counts.validCount, 1);
  EXPECT_EQ(counts.testCount, 2);

  scope["where"] = splits;
  runPythonScript(R"(
    def labels(name):
        return [(a.get_chemical_formula(), float(a.info['REF_energy']),
                 float(np.abs(a.arrays['REF_forces']).sum()), a.info['config_type'],
                 [float(x) for x in a.info.get('REF_stress', [])])
                for a in read(os.path.join(where, name), index=':')]
    train, valid, test = labels('train.extxyz'), labels('valid.extxyz'), labels('test.extxyz')
  )",
                  scope);
  using Row = std::tuple<std::string, double, double, std::string, std::vector<double>>;
  // Row follows the tuple built in the script: formula, energy, sum of the absolute force
  // components, configuration type, and a stress that is empty for frames without one.
  const auto train = scope["train"].cast<std::vector<Row>>();
  ASSERT_EQ(train.size(), 3u);
  EXPECT_EQ(std::get<0>(train[0]), "H2");
  EXPECT_DOUBLE_EQ(std::get<1>(train[0]), -1.0);
  EXPECT_EQ(std::get<3>(train[0]), "Default");
  EXPECT_EQ(std::get<0>(train[1]), "H2O");
  EXPECT_DOUBLE_EQ(std::get<1>(train[1]), -14.2);
  EXPECT_NEAR(std::get<2>(train[1]), 3.6, 1e-8);
  EXPECT_EQ(std::get<3>(train[1]), "Molecule");
  EXPECT_EQ(std::get<4>(train[1]).size(), 6u);
  EXPECT_EQ(std::get<0>(train[2]), "CH4");
  EXPECT_DOUBLE_EQ(std::get<1>(train[2]), -24.0);
  // Five atoms with three components of magnitude 0.25 each: 15 * 0.25 = 3.75.
  EXPECT_NEAR(std::get<2>(train[2]), 3.75, 1e-8);
  EXPECT_EQ(std::get<4>(train[2]), (std::vector<double>{1, 2, 3, 0, 0, 0}));
  const auto valid = scope["valid"].cast<std::vector<Row>>();
  ASSERT_EQ(valid.size(), 1u);
  EXPECT_DOUBLE_EQ(std::get<1>(valid[0]), -2.0);
  EXPECT_NEAR(std::get<2>(valid[0]), 0.6, 1e-8);
  const auto test = scope["test"].cast<std::vector<Row>>();
  ASSERT_EQ(test.size(), 2u);
  EXPECT_DOUBLE_EQ(std::get<1>(test[1]), -3.0);
}

TEST(WriteDatasetSplits, EmptySplitLeavesItsFileAlone) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  // A plain tuple of frames is accepted as well as a PreparedDataset.
  runPythonScript("frames = tuple(read(at('md.extxyz'), index=':'))\n", scope);
  const std::string older = dir.write("valid.extxyz", "older\n");
  const SplitCounts counts =
      writeDatasetSplits(ownPythonObject(scope["frames"]), {0}, {}, {2}, dir.path().string());
  EXPECT_EQ(counts.validCount, 0);
  // An empty split neither empties nor deletes a file that is already there.
  EXPECT_EQ(readFile(older), "older\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("train.extxyz")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("test.extxyz")));

  // With no indices at all the directory is still created, but stays empty.
  const SplitCounts nothing =
      writeDatasetSplits(ownPythonObject(scope["frames"]), {}, {}, {}, dir.file("fresh"));
  EXPECT_EQ(nothing.trainCount + nothing.validCount + nothing.testCount, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("fresh")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("fresh")));
}

TEST(WriteDatasetSplits, Failures) {
  TempDir dir;
  py::dict scope = writeCalculationOutputs(dir);
  runPythonScript("frames = read(at('md.extxyz'), index=':')\n", scope);
  const std::string out = dir.file("out");
  // Three frames allow indices 0 to 2. 3 is one past the end, and -1 is refused although Python
  // itself would read it as the last frame. In the third case two good indices come before the bad
  // 7.
  const struct {
    std::vector<int> train, valid, test;
  } badIndices[] = {{{0}, {3}, {}}, {{0}, {-1}, {}}, {{0}, {1, 2, 7}, {1}}};
  for (const auto& c : badIndices) {
    const std::string message =
        errorOf([&] { writeDatasetSplits(ownPythonObject(scope["frames"]), c.train, c.valid, c.test, out); });
    EXPECT_EQ(message.rfind("Failed to write dataset split into '" + out + "':\n", 0), 0u) << message;
    // Files written before the error stay.
    EXPECT_TRUE(std::filesystem::exists(out + "/train.extxyz"));
    // The bad index is in valid each time. Train is written before it and test would come after,
    // so test is missing even where its own index is good.
    EXPECT_FALSE(std::filesystem::exists(out + "/test.extxyz"));
  }
  // sp.extxyz is a regular file, so no directory can be made below it.
  const std::string underFile = dir.file("sp.extxyz") + "/splits";
  const std::string message =
      errorOf([&] { writeDatasetSplits(ownPythonObject(scope["frames"]), {0}, {}, {}, underFile); });
  EXPECT_EQ(message.rfind("Failed to write dataset split into '" + underFile + "':\n", 0), 0u) << message;
}

}  // namespace
}  // namespace tarvelo::test
