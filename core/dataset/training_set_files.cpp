/*
 * Writes labelled structures to extxyz files in two ways. The first reads one result file per
 * input, moves its energy, forces and stress from the calculator to the caller's keys, and writes
 * everything in a single call at the end, counting failed inputs on the way. The second takes an
 * existing Python list of frames and writes the chosen positions into train, valid and test files;
 * its PreparedDataset overload checks for a list and passes it on.
 */
#include "tarvelo/dataset/training_set_files.hpp"

#include "tarvelo/dataset/detail/atoms_labels.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/detail/python_object_access.hpp"

#include <pybind11/stl.h>

#include <stdexcept>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
using detail::borrowPythonObject;
using detail::callPython;
using detail::infoOf;
using detail::pythonPath;
using detail::storeForces;

namespace {

/// The result of a getter that raises when the label is missing.
py::object labelOrNone(const py::handle& atoms, const char* getter) {
  // A Python error becomes a null object, which tests false, so callers can check for a label with
  // a plain if.
  try {
    return atoms.attr(getter)();
  } catch (const py::error_already_set&) {
    return py::object();
  }
}

int writeSplit(const py::list& frames, const std::vector<int>& indices, const std::string& path,
               const py::object& write) {
  // An empty split writes no file, and a file of that name from an earlier run stays as it is.
  if (indices.empty()) return 0;
  py::list selected;
  // Negative positions wrap to huge ones, which the list refuses like any other outside one.
  for (const int index : indices) selected.append(frames[static_cast<std::size_t>(index)]);
  write(pythonPath(path), selected, "format"_a = "extxyz");
  return static_cast<int>(indices.size());
}

}  // namespace

TrainingSetSummary writeTrainingSet(const std::vector<TrainingInput>& inputs, const std::string& outputPath,
                                    const std::string& energyKey, const std::string& forcesKey,
                                    const std::string& stressKey, const std::string& defaultConfigType,
                                    bool allowMissingEnergy, bool append) {
  return callPython("Failed to write training set '" + outputPath + "'", [&] {
    TrainingSetSummary summary;
    const py::module_ aseIo = py::module_::import("ase.io");
    const py::object read = aseIo.attr("read");
    py::list structures;
    for (const TrainingInput& input : inputs) {
      py::object atoms;
      try {
        atoms = read(pythonPath(input.path), "do_not_split_by_at_sign"_a = true);
      } catch (const py::error_already_set&) {
        ++summary.failedCount;
        summary.messages.push_back(input.name + ": its result file could not be read");
        continue;
      }
      const py::object energy = labelOrNone(atoms, "get_potential_energy");
      // Only a missing energy can reject an input here; missing forces or stress are left out
      // without a message.
      if (!energy && !allowMissingEnergy) {
        ++summary.failedCount;
        summary.messages.push_back(input.name + ": no energy was reported");
        continue;
      }
      const py::object forces = labelOrNone(atoms, "get_forces");
      const py::object stress = stressKey.empty() ? py::object() : labelOrNone(atoms, "get_stress");

      // Energy, forces and stress are already held in local objects by now, so detaching the
      // calculator does not lose them.
      atoms.attr("calc") = py::none();
      py::dict info = infoOf(atoms);
      if (energy) info[py::str(energyKey)] = py::float_(energy);
      if (stress) info[py::str(stressKey)] = stress;
      // The input's own type wins over the default. If both are empty, a config_type already in
      // the file's info stays untouched.
      const std::string& configType = input.configType.empty() ? defaultConfigType : input.configType;
      if (!configType.empty()) info["config_type"] = configType;
      if (forces) storeForces(atoms, forcesKey, forces);

      structures.append(atoms);
      ++summary.writtenCount;
    }
    // With nothing to write, an existing output file is left alone, even when append is false.
    if (summary.writtenCount < 1) return summary;
    aseIo.attr("write")(pythonPath(outputPath), structures, "format"_a = "extxyz",
                        "append"_a = py::bool_(append));
    return summary;
  });
}

SplitCounts writeDatasetSplits(const PythonObject& frames, const std::vector<int>& trainIndices,
                               const std::vector<int>& validIndices, const std::vector<int>& testIndices,
                               const std::string& directory) {
  // Built once because it serves both as the prefix for callPython and as the text handed to
  // borrowPythonObject.
  const std::string context = "Failed to write dataset split into '" + directory + "'";
  return callPython(context, [&] {
    const py::handle frameList = borrowPythonObject(frames, context);
    const py::object write = py::module_::import("ase.io").attr("write");
    // The directory must exist before the first split is written; exist_ok lets a repeated run use
    // the same one.
    py::module_::import("os").attr("makedirs")(pythonPath(directory), "exist_ok"_a = true);
    // A real list is used directly without copying; another iterable is first expanded into a
    // list, because writeSplit picks frames by position.
    const py::list list = py::isinstance<py::list>(frameList)
                              ? py::reinterpret_borrow<py::list>(frameList)
                              : py::list(py::reinterpret_borrow<py::object>(frameList));
    SplitCounts counts;
    // The files are written one after another, so an index outside the list in a later split
    // raises after the earlier files are on disk.
    counts.trainCount = writeSplit(list, trainIndices, directory + "/train.extxyz", write);
    counts.validCount = writeSplit(list, validIndices, directory + "/valid.extxyz", write);
    counts.testCount = writeSplit(list, testIndices, directory + "/test.extxyz", write);
    return counts;
  });
}

SplitCounts writeDatasetSplits(const PreparedDataset& dataset, const std::vector<int>& trainIndices,
                               const std::vector<int>& validIndices, const std::vector<int>& testIndices,
                               const std::string& directory) {
  // A default-constructed PreparedDataset has no list yet, so this gives a clear message before
  // any directory is created.
  if (!dataset.atomsList) throw std::runtime_error("The prepared dataset holds no frame list to write.");
  return writeDatasetSplits(dataset.atomsList, trainIndices, validIndices, testIndices, directory);
}

}  // namespace tarvelo::core
