#pragma once

// Extended-XYZ training files written through ASE.

#include "tarvelo/dataset/dataset_preparation.hpp"
#include "tarvelo/python/python_object.hpp"
#include "tarvelo/python_export.hpp"

#include <string>
#include <vector>

namespace tarvelo::core {

/// One calculation result for writeTrainingSet.
struct TrainingInput {
  std::string path;        ///< result file, read with ase.io.read
  std::string name;        ///< display name in messages
  std::string configType;  ///< configuration type; empty = none
};

/// What writeTrainingSet wrote and left out.
struct TrainingSetSummary {
  int writtenCount = 0;               ///< structures written
  int failedCount = 0;                ///< inputs left out
  std::vector<std::string> messages;  ///< one per input left out
};

/// Frames written to "train.extxyz", "valid.extxyz" and "test.extxyz".
struct SplitCounts {
  int trainCount = 0;  ///< frames in "train.extxyz"
  int validCount = 0;  ///< frames in "valid.extxyz"
  int testCount = 0;   ///< frames in "test.extxyz"
};

/// Labels the structure of each result and writes them all to one extended-XYZ file; when
/// none is left, the file is not touched. An empty stressKey leaves stress alone. Python
/// errors other than unreadable results throw std::runtime_error
/// "Failed to write training set '<outputPath>':\n" + error.
TARVELO_PYTHON_EXPORT TrainingSetSummary
writeTrainingSet(const std::vector<TrainingInput>& inputs, const std::string& outputPath,
                 const std::string& energyKey, const std::string& forcesKey, const std::string& stressKey,
                 const std::string& defaultConfigType, bool allowMissingEnergy, bool append);

/// Writes the frames at the listed positions (in list order, repeats allowed) into the three
/// split files of the directory, creating it; an empty list writes no file. Python errors, and
/// frames of a PythonRuntime that has ended, throw std::runtime_error
/// "Failed to write dataset split into '<directory>':\n" + reason.
TARVELO_PYTHON_EXPORT SplitCounts writeDatasetSplits(const PythonObject& frames,
                                                     const std::vector<int>& trainIndices,
                                                     const std::vector<int>& validIndices,
                                                     const std::vector<int>& testIndices,
                                                     const std::string& directory);

/// The same for the frames of a prepared dataset (its atomsList); throws as the other does, and
/// std::runtime_error for a dataset without a frame list.
TARVELO_PYTHON_EXPORT SplitCounts writeDatasetSplits(const PreparedDataset& dataset,
                                                     const std::vector<int>& trainIndices,
                                                     const std::vector<int>& validIndices,
                                                     const std::vector<int>& testIndices,
                                                     const std::string& directory);

}  // namespace tarvelo::core
