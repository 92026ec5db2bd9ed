/*
 * Reads calculation outputs through ASE and turns them into one list of frames with energy, forces
 * and stress stored under the caller's keys. Each frame passes through label lookup, the
 * missing-label filter, the duplicate filter and the outlier check before its calculator is
 * detached and its labels are written back. Lookups try the calculator first and stored values
 * second. The set of fingerprints spans all sources, so a frame can be a duplicate of one from an
 * earlier file.
 */
#include "tarvelo/dataset/dataset_preparation.hpp"

#include "tarvelo/dataset/detail/atoms_labels.hpp"
#include "tarvelo/python/detail/numpy_array.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/detail/python_object_access.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_set>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
using detail::callPython;
using detail::Float64Array;
using detail::infoOf;
using detail::ownPythonObject;
using detail::pythonPath;
using detail::storeForces;
using detail::toFloat64Array;

namespace {

/// The frames of a source, or nothing when ASE cannot read it.
std::optional<py::list> readSource(const py::object& read, const DatasetSource& source) {
  // A Python error while reading gives an empty optional, which differs from a readable file with
  // zero frames: only the former counts as skipped.
  try {
    if (!source.readAllFrames) {
      py::list frames;
      frames.append(read(pythonPath(source.path), "do_not_split_by_at_sign"_a = true));
      return frames;
    }
    py::object frames = read(pythonPath(source.path), "index"_a = ":", "do_not_split_by_at_sign"_a = true);
    if (py::isinstance<py::list>(frames)) return py::reinterpret_borrow<py::list>(frames);
    return py::list(frames);
  } catch (const py::error_already_set&) {
    return std::nullopt;
  }
}

/// The result of a getter that raises when the label is missing.
py::object labelFromCalculator(const py::handle& atoms, const char* getter) {
  // The null object returned on a Python error tests false, which is how callers recognise a
  // missing label.
  try {
    return atoms.attr(getter)();
  } catch (const py::error_already_set&) {
    return py::object();
  }
}

/// The first of the keys present in the dictionary.
py::object firstPresent(const py::dict& dict, const std::string& key, const char* second, const char* third) {
  // The caller's key comes first, so it wins over the two fallback names when several are present.
  for (const py::str& name : {py::str(key), py::str(second), py::str(third)})
    if (dict.contains(name)) return dict[name];
  return py::object();
}

// Asks the calculator first, then the info dictionary under the caller's key and two fixed names.
// A value that does not convert to a double is passed over and the search goes on, so a text under
// one key does not hide a number under the next.
std::optional<double> energyOf(const py::handle& atoms, const py::dict& info, const std::string& energyKey) {
  if (const py::object energy = labelFromCalculator(atoms, "get_potential_energy")) {
    try {
      return energy.cast<double>();
    } catch (const py::cast_error&) {
    }
  }
  for (const py::str& name : {py::str(energyKey), py::str("energy"), py::str("REF_energy")}) {
    if (!info.contains(name)) continue;
    try {
      return py::object(info[name]).cast<double>();
    } catch (const py::cast_error&) {  // a value that is no number does not count
    }
  }
  return std::nullopt;
}

// Seventeen significant digits tell any two different finite doubles apart, so rounding cannot
// make two frames look equal. The longest such number takes 24 characters, which with the comma
// and the terminator fits the buffer.
void appendNumbers(std::string& text, const py::handle& values) {
  const Float64Array array = toFloat64Array(values);
  const double* data = array.data();
  char buffer[40];
  for (py::ssize_t i = 0; i < array.size(); ++i) {
    const int length = std::snprintf(buffer, sizeof buffer, "%.17g,", data[i]);
    text.append(buffer, static_cast<std::size_t>(length));
  }
}

/// Symbols, positions and cell, exactly: frames are duplicates only when every number agrees.
std::string fingerprintOf(const py::handle& atoms, const std::vector<std::string>& symbols) {
  // Labels and periodic flags are not part of the text: two frames with the same geometry but
  // different energies share a fingerprint, and the first one accepted stays. Atom order does
  // matter, because symbols and positions are written in sequence.
  std::string text;
  for (const std::string& symbol : symbols) (text += symbol) += ',';
  appendNumbers(text, atoms.attr("get_positions")().attr("flatten")());
  appendNumbers(text, atoms.attr("get_cell")().attr("array").attr("flatten")());
  return text;
}

// Keeps the order of first appearance, which a sorted set would lose: O, H, H, C gives O, H, C.
std::vector<std::string> distinctInOrder(const std::vector<std::string>& symbols) {
  std::vector<std::string> distinct;
  for (const std::string& symbol : symbols) {
    bool seen = false;
    for (const std::string& kept : distinct) seen = seen || kept == symbol;
    if (!seen) distinct.push_back(symbol);
  }
  return distinct;
}

// The fixed buffer holds just the two numbers and the words between them; the frame name, which
// can have any length, is joined outside it.
std::string outlierWarning(const std::string& frameName, double energyPerAtom, double threshold) {
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%g eV exceeds the %g", energyPerAtom, threshold);
  return frameName + ": energy/atom " + numbers + " eV/atom threshold";
}

}  // namespace

PreparedDataset prepareDataset(const std::vector<DatasetSource>& sources, const std::string& energyKey,
                               const std::string& forcesKey, const std::string& stressKey,
                               const std::string& defaultConfigType, double energyPerAtomThreshold,
                               bool requireEnergyAndForces, bool removeDuplicates, bool flagEnergyOutliers) {
  return callPython("Failed to prepare dataset", [&] {
    PreparedDataset result;
    // Every source gets an entry from the start, so one that cannot be read keeps its 0 and
    // positions match the source list.
    result.framesPerSource.assign(sources.size(), 0);
    const py::object read = py::module_::import("ase.io").attr("read");
    py::list accepted;
    std::unordered_set<std::string> fingerprints;
    const py::str energyName(energyKey), stressName(stressKey), configName("config_type");

    for (std::size_t i = 0; i < sources.size(); ++i) {
      const DatasetSource& source = sources[i];
      const std::optional<py::list> frames = readSource(read, source);
      if (!frames) {
        ++result.skippedCount;
        continue;
      }
      const std::size_t frameCount = frames->size();
      for (std::size_t j = 0; j < frameCount; ++j) {
        const py::object atoms = (*frames)[j];
        const std::string frameName =
            frameCount < 2 ? source.name : source.name + " frame " + std::to_string(j + 1);

        const py::dict info = infoOf(atoms);
        // Labels have to be read before the calculator is set to None further down, since it may
        // be their only source.
        const std::optional<double> energy = energyOf(atoms, info, energyKey);
        py::object forces = labelFromCalculator(atoms, "get_forces");
        if (!forces) forces = firstPresent(atoms.attr("arrays"), forcesKey, "forces", "REF_forces");
        py::object stress;
        if (!stressKey.empty()) {
          stress = labelFromCalculator(atoms, "get_stress");
          if (!stress) stress = firstPresent(info, stressKey, "stress", "REF_stress");
        }
        // Comes before the fingerprint is stored, so a rejected frame without labels does not make
        // a later labelled copy count as a duplicate.
        if (requireEnergyAndForces && (!energy || !forces)) {
          ++result.skippedCount;
          continue;
        }

        const std::size_t atomCount = py::len(atoms);
        std::string configType = source.configType;
        // The source's own type wins, then the one already in the frame's info, then the default.
        if (configType.empty())
          configType = info.contains(configName) ? std::string(py::str(info[configName])) : defaultConfigType;

        const auto symbols = atoms.attr("get_chemical_symbols")().cast<std::vector<std::string>>();
        // insert reports false in second when the text was already in the set, which marks the
        // frame as a repeat.
        if (removeDuplicates && !fingerprints.insert(fingerprintOf(atoms, symbols)).second) {
          ++result.duplicateCount;
          continue;
        }

        const double energyPerAtom =
            energy && atomCount != 0 ? *energy / static_cast<double>(atomCount) : 0.0;
        // The sign is ignored: -500 eV over 4 atoms is -125 eV per atom and exceeds a threshold of
        // 100. The frame gets a warning but is still accepted.
        if (energy && flagEnergyOutliers && std::fabs(energyPerAtom) > energyPerAtomThreshold)
          result.warnings.push_back(outlierWarning(frameName, energyPerAtom, energyPerAtomThreshold));

        // Without the calculator, writers store the labels under the keys chosen here.
        atoms.attr("calc") = py::none();
        if (energy) info[energyName] = py::float_(*energy);
        if (stress) info[stressName] = stress;
        if (!configType.empty()) info[configName] = configType;
        if (forces) storeForces(atoms, forcesKey, forces);

        // This entry and the append to accepted below must stay together, since both lists are
        // indexed in parallel.
        result.frames.push_back(DatasetFrame{static_cast<int>(i), configType == "IsolatedAtom",
                                             energy.has_value(), energyPerAtom, distinctInOrder(symbols)});
        accepted.append(atoms);
        ++result.framesPerSource[i];
      }
    }
    result.atomsList = ownPythonObject(accepted);
    return result;
  });
}

}  // namespace tarvelo::core
