#pragma once

// Labelled training frames from calculation outputs read through ASE.

#include "tarvelo/python/python_object.hpp"
#include "tarvelo/python_export.hpp"

#include <string>
#include <vector>

namespace tarvelo::core {

/// One input of prepareDataset.
struct DatasetSource {
  std::string path;           ///< file read with ase.io.read
  std::string name;           ///< display name in messages
  bool readAllFrames = true;  ///< false = read one structure only
  std::string configType;     ///< configuration type for its frames; empty = none
};

/// One accepted frame.
struct DatasetFrame {
  int sourceIndex = 0;               ///< position of its source in the source list
  bool isolatedAtom = false;         ///< configuration type is exactly "IsolatedAtom"
  bool hasEnergy = false;            ///< an energy was found
  double energyPerAtom = 0.0;        ///< eV; 0 without energy or atoms
  std::vector<std::string> species;  ///< distinct symbols, in order of first appearance
};

/// Accepted frames with their ASE Atoms objects, labels written under uniform keys.
struct PreparedDataset {
  std::vector<DatasetFrame> frames;   ///< in acceptance order
  int skippedCount = 0;               ///< unreadable sources plus frames rejected for missing labels
  int duplicateCount = 0;             ///< frames dropped as exact duplicates
  std::vector<std::string> warnings;  ///< one per frame above the energy-per-atom threshold
  std::vector<int> framesPerSource;   ///< accepted frames of each source
  PythonObject atomsList;             ///< Python list of the accepted Atoms, parallel to `frames`
};

/// Reads every source with ASE and keeps the labelled, distinct frames. An empty stressKey
/// leaves stress alone. Unreadable sources and unlabelled frames are counted, not thrown;
/// any other Python error throws std::runtime_error "Failed to prepare dataset:\n" + error.
/// Needs a live PythonRuntime.
TARVELO_PYTHON_EXPORT PreparedDataset prepareDataset(
    const std::vector<DatasetSource>& sources, const std::string& energyKey, const std::string& forcesKey,
    const std::string& stressKey, const std::string& defaultConfigType, double energyPerAtomThreshold,
    bool requireEnergyAndForces, bool removeDuplicates, bool flagEnergyOutliers);

}  // namespace tarvelo::core
