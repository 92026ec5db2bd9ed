/*
 * Binds the ring percolation analysis to Python, turning arguments into library values and results
 * into tuples, dicts and numpy arrays. analyze_arrays checks the thread count and the options
 * before it converts the arrays, and then calls analyzeFrame, which runs the analysis without the
 * interpreter lock and gathers its results in one shared FrameAnalysis. The properties of that
 * object read what is stored there and analyse nothing again. The option checks are functions of
 * their own, so other bindings and check_analysis_options refuse the same values with the same
 * ValueError.
 */
#include "bindings.hpp"
#include "frame_analysis.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/analysis/ring_defects.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/session/analysis_session.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {
namespace {

/// The report's numbers under its keys, in its order: the ring statistics and the chemistry
/// census after the others, when asked for.
py::dict summaryOf(const core::FrameSummary& summary) {
  // Values and keys are matched by position alone, and the loop runs to the number of values, so
  // reportKeys needs at least that many entries in the same order.
  const auto values = core::reportValues(summary);
  py::dict keyed;
  // The visitor converts whichever type the variant holds, so an integer arrives in Python as an
  // int and a double as a float.
  for (std::size_t k = 0; k < values.size(); ++k)
    std::visit([&](auto value) { keyed[py::str(core::reportKeys[k].data())] = value; }, values[k]);
  // Without ring counts the key is left out altogether, so Python sees a missing key and not an
  // empty list.
  if (!summary.ringSizeCounts.empty()) {
    py::list counts;
    for (const std::int64_t count : summary.ringSizeCounts) counts.append(count);
    keyed[py::str(core::ringSizeCountsKey.data())] = counts;
  }
  // Stops at the shorter of counts and keys; an empty defectCounts, as when no ring sizes were
  // asked for, adds no key.
  for (std::size_t k = 0; k < summary.defectCounts.size() && k < core::ringDefectKeys.size(); ++k)
    keyed[py::str(core::ringDefectKeys[k].data())] = summary.defectCounts[k];
  if (summary.chemistry) {
    const auto census = core::chemistryValues(*summary.chemistry);
    for (std::size_t k = 0; k < census.size(); ++k)
      std::visit([&](auto value) { keyed[py::str(core::chemistryKeys[k].data())] = value; }, census[k]);
  }
  // Python dicts keep insertion order, so the order of the blocks above is the order a reader of
  // the summary sees.
  return keyed;
}

// No base object is passed, so numpy copies the values and the array may outlive the vector and
// the analysis it came from.
template <class T>
py::array_t<T> arrayOf(const std::vector<T>& values) {
  return py::array_t<T>(py::ssize_t(values.size()), values.data());
}

// The flags are stored as bytes, so they are converted one by one instead of copied as a block;
// any value but 0 becomes True, as 0, 1, 2 gives False, True, True.
py::array_t<bool> boolArrayOf(const std::vector<std::uint8_t>& values) {
  py::array_t<bool> array{py::ssize_t(values.size())};
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

}  // namespace

// Accepts 1 to maxAnalysisThreads, both included; 0 is refused and does not mean an automatic
// choice.
void checkThreads(int threads) {
  if (threads < 1)
    throw py::value_error("The number of threads must be at least 1, not " + std::to_string(threads) + ".");
  if (threads > core::maxAnalysisThreads)
    throw py::value_error("The number of threads must be at most " +
                          std::to_string(core::maxAnalysisThreads) + ", not " + std::to_string(threads) +
                          ".");
}

// Leaves threads and distributions at their defaults, for the caller to set afterwards. The
// library's std::invalid_argument becomes a ValueError that starts with the name of the Python
// argument at fault.
core::AnalysisOptions analysisOptionsOf(bool chemistry, const std::string& intactRule,
                                        const std::vector<PairCutoff>& bondCutoffs) {
  core::AnalysisOptions options;
  options.chemistry = chemistry;
  // Each argument has its own try block, because the library's message alone would not tell which
  // of the two was refused.
  try {
    options.intactRule = core::intactRuleNamed(intactRule);
  } catch (const std::invalid_argument& error) {
    throw py::value_error(std::string("intact_rule: ") + error.what());
  }
  // Cutoffs are added one at a time in the order given, so the first one refused ends the loop and
  // is the one reported.
  try {
    for (const auto& [pair, distance] : bondCutoffs)
      core::addBondCutoff(options.bondCutoffs, core::bondCutoff(pair, distance));
  } catch (const std::invalid_argument& error) {
    throw py::value_error(std::string("bond_cutoffs: ") + error.what());
  }
  return options;
}

// Takes the frame by value so that a caller can move it in. It must be called with the interpreter
// lock held, since it releases the lock itself. The time, the warnings and the cell completion are
// not set here: a caller that knows them adds them to the returned object. A ringSizes of 0 leaves
// out the ring counts and defects.
std::shared_ptr<FrameAnalysis> analyzeFrame(core::Structure frame, const core::AnalysisOptions& options,
                                            int ringSizes) {
  // Checked here as well as in analyze_arrays, because this function can be called with options
  // built elsewhere.
  checkThreads(options.threads);
  auto analysis = std::make_shared<FrameAnalysis>();
  core::SessionFrame analysed;
  analysed.frame = std::move(frame);
  // The release sits inside the lambda so that its destructor takes the lock back before an
  // exception reaches raisingAs, which deals in Python exceptions. Nothing after the release in
  // this block may touch a Python object.
  raisingAs(PyExc_ValueError, [&] {
    py::gil_scoped_release release;
    // The analysis a session makes of each frame: the rings of other sizes from the same bonds.
    core::librarySessionSteps(nullptr).analyzeFrame(analysed, options, true, ringSizes);
  });
  // From here on the report is the one in analysis; analysed.report has been moved from, so the
  // summary below has to be made from the new place.
  analysis->report = std::move(analysed.report);
  analysis->atoms = std::move(analysed.atoms);
  // The frame index is 0, which is what the frame property shows unless a caller changes it. The
  // atom count comes from analysed.frame, which has to stay unmoved until here.
  analysis->summary = core::summarizeFrame(analysis->report, 0, analysed.frame.atoms.size());
  // Comes after summarizeFrame, whose result replaces the whole summary and would wipe out counts
  // stored earlier.
  if (ringSizes > 0) {
    analysis->summary.ringSizeCounts = analysed.rings.counts;
    analysis->summary.defectCounts.assign(analysed.defects.counts.begin(), analysed.defects.counts.end());
  }
  return analysis;
}

void bindAnalysis(py::module_& m) {
  // The tuple follows the order of reportKeys, so entry k names the same number as value k in
  // summaryOf.
  py::tuple keys(core::reportKeys.size());
  for (std::size_t k = 0; k < core::reportKeys.size(); ++k) keys[k] = py::str(core::reportKeys[k].data());
  m.attr("REPORT_KEYS") = keys;
  py::tuple defectKeys(core::ringDefectKeys.size());
  for (std::size_t k = 0; k < core::ringDefectKeys.size(); ++k) defectKeys[k] = py::str(core::ringDefectKeys[k].data());
  m.attr("DEFECT_KEYS") = defectKeys;
  py::tuple chemistryKeys(core::chemistryKeys.size());
  for (std::size_t k = 0; k < core::chemistryKeys.size(); ++k)
    chemistryKeys[k] = py::str(core::chemistryKeys[k].data());
  m.attr("CHEMISTRY_KEYS") = chemistryKeys;

  // The same limit that checkThreads enforces, so Python code can test against it without a copy
  // of the number.
  m.attr("MAX_THREADS") = core::maxAnalysisThreads;
  // The holder has to be shared_ptr, because analyzeFrame returns its result in one.
  py::class_<FrameAnalysis, std::shared_ptr<FrameAnalysis>>(m, "FrameAnalysis",
                                                            "The ring percolation analysis of one frame.")
      .def_property_readonly(
          "summary", [](const FrameAnalysis& a) { return summaryOf(a.summary); },
          "The analyzer's numbers, keyed and ordered as in its JSON report.")
      .def_property_readonly("frame", [](const FrameAnalysis& a) { return a.summary.frame; },
                             "Index of the frame in its file, from 0.")
      .def_property_readonly("atom_count", [](const FrameAnalysis& a) { return a.summary.atoms; })
      .def_property_readonly("timestep", [](const FrameAnalysis& a) { return a.time.timestep; },
                             "The frame's timestep as its file gives it (LAMMPS dumps); None otherwise.")
      .def_property_readonly("time", [](const FrameAnalysis& a) { return a.time.time; },
                             "The frame's time as its file gives it (extended XYZ time= or Time=, LAMMPS "
                             "dumps' ITEM: TIME); None otherwise.")
      .def_property_readonly("warnings", [](const FrameAnalysis& a) { return warningsOf(a.warnings); },
                             "The warnings about the frame, in the order to say them: (kind, frame, frames, "
                             "text) tuples.")
      .def_property_readonly("cell_completion",
                             [](const FrameAnalysis& a) {
                               // These words are the ones cell_warning understands; None leaves
                               // the switch and gives an empty string.
                               switch (a.cellCompletion) {
                                 case core::FlatCellCompletion::Completed: return "completed";
                                 case core::FlatCellCompletion::PeriodicityIgnored: return "ignored";
                                 case core::FlatCellCompletion::None: break;
                               }
                               return "";
                             })
      .def_property_readonly("intact_fraction",
                             [](const FrameAnalysis& a) { return a.report.intactFraction; })
      .def_property_readonly("sp2_fraction", [](const FrameAnalysis& a) { return a.report.sp2Fraction; })
      .def_property_readonly("largest_domain", [](const FrameAnalysis& a) { return a.report.largestDomain; })
      .def_property_readonly("percolates",
                             [](const FrameAnalysis& a) {
                               const auto& p = a.report.percolates;
                               return py::make_tuple(p[0], p[1], p[2]);
                             })
      .def_property_readonly("periodic",
                             [](const FrameAnalysis& a) {
                               const auto& p = a.report.periodic;
                               return py::make_tuple(p[0], p[1], p[2]);
                             })
      .def_property_readonly(
          "ring_atoms",
          [](const FrameAnalysis& a) {
            // Row r holds the six atoms of ring r, in the same ring order as ring_intact and
            // ring_domain, so the three arrays can be indexed together. Without rings the shape is
            // (0, 6).
            const auto n = py::ssize_t(a.report.rings.size());
            py::array_t<std::int32_t> atoms({n, py::ssize_t(6)});
            // The unchecked view tests no index, so the loop bounds below must agree with the
            // shape above.
            auto view = atoms.mutable_unchecked<2>();
            for (py::ssize_t r = 0; r < n; ++r)
              for (py::ssize_t k = 0; k < 6; ++k)
                view(r, k) = a.report.rings[static_cast<std::size_t>(r)].atoms[static_cast<std::size_t>(k)];
            return atoms;
          })
      .def_property_readonly("ring_intact",
                             [](const FrameAnalysis& a) {
                               py::array_t<bool> intact{py::ssize_t(a.report.rings.size())};
                               std::transform(a.report.rings.begin(), a.report.rings.end(),
                                              intact.mutable_data(),
                                              [](const core::RingEntry& ring) { return ring.intact; });
                               return intact;
                             })
      .def_property_readonly("ring_domain",
                             [](const FrameAnalysis& a) {
                               py::array_t<std::int32_t> domain{py::ssize_t(a.report.rings.size())};
                               std::transform(a.report.rings.begin(), a.report.rings.end(),
                                              domain.mutable_data(),
                                              [](const core::RingEntry& ring) { return ring.domain; });
                               return domain;
                             })
      .def_property_readonly("domain_count", [](const FrameAnalysis& a) { return a.report.domains.size(); })
      .def(
          "domain_rings",
          [](const FrameAnalysis& a, std::size_t d) { return arrayOf(a.report.domains.at(d).rings); },
          "domain"_a)
      .def(
          "domain_percolates",
          [](const FrameAnalysis& a, std::size_t d) {
            // A domain past the end makes at() throw std::out_of_range, which pybind11 raises as
            // IndexError; a negative one does not convert to size_t and gives a TypeError.
            const auto& p = a.report.domains.at(d).percolates;
            return py::make_tuple(p[0], p[1], p[2]);
          },
          "domain"_a)
      .def("atom_view", [](const FrameAnalysis& a) {
        const core::RingPercolationAtoms& atoms = a.atoms;
        py::dict view;
        view["group_kind"] = arrayOf(atoms.groupKind);
        view["sp2"] = boolArrayOf(atoms.sp2);
        view["intact_rings"] = arrayOf(atoms.intactRings);
        view["domain"] = arrayOf(atoms.domain);
        // As the analyzer's annotation writes it: the atom's domain percolates along some axis.
        py::array_t<bool> percolating{py::ssize_t(atoms.domain.size())};
        // A negative domain means that the atom belongs to none, and has to be tested before it is
        // used as an index. With domains -1 and 0, where domain 0 percolates along y only, the
        // result is False, True.
        std::transform(atoms.domain.begin(), atoms.domain.end(), percolating.mutable_data(), [&](std::int32_t d) {
          if (d < 0) return false;
          const auto& p = a.report.domains.at(static_cast<std::size_t>(d)).percolates;
          return p[0] || p[1] || p[2];
        });
        view["in_percolating_domain"] = percolating;
        // Both keys hang on coordination alone; when it is empty they are missing from the dict,
        // so Python code has to test for them.
        if (!atoms.coordination.empty()) {
          view["coordination"] = arrayOf(atoms.coordination);
          view["fragment"] = arrayOf(atoms.fragment);
        }
        return view;
      });

  m.def(
      "cell_warning",
      [](const std::string& completion, const std::string& name) {
        // The reverse of cell_completion; any word other than these two, misspelt ones included,
        // counts as no completion.
        return core::flatCellWarning(completion == "completed" ? core::FlatCellCompletion::Completed
                                     : completion == "ignored" ? core::FlatCellCompletion::PeriodicityIgnored
                                                               : core::FlatCellCompletion::None,
                                     name);
      },
      "completion"_a, "name"_a, "The warning for a frame's cell_completion.");
  m.def(
      "type_elements",
      [](const py::sequence& elements) {
        std::vector<std::int32_t> numbers;
        for (std::size_t k = 0; k < elements.size(); ++k) {
          const py::object element = elements[k];
          // The position counts from 0 while LAMMPS types count from 1, so a bad type 1 is
          // reported as elements[0].
          const std::string entry = "elements[" + std::to_string(k) + "]: ";
          try {
            if (py::isinstance<py::str>(element)) {
              // An unknown symbol is expected to throw std::invalid_argument, which the handler
              // below puts behind the entry's position.
              numbers.push_back(core::elementOfSymbol(element.cast<std::string>()));
            } else if (py::isinstance<py::bool_>(element) || !PyNumber_Check(element.ptr())) {
              // Python's bool is a kind of int, so without this test True would pass as atomic
              // number 1.
              throw std::invalid_argument(py::repr(element).cast<std::string>() +
                                          " is neither an element symbol nor an atomic number.");
            } else {
              const double number = PyFloat_AsDouble(element.ptr());
              // PyFloat_AsDouble returns -1 on failure, which could also be a real input, so only
              // the error indicator tells them apart. A complex number, for one, passes
              // PyNumber_Check and fails here.
              if (PyErr_Occurred()) {
                // Cleared before repr runs, since Python code must not be called with an error
                // pending.
                PyErr_Clear();
                throw std::invalid_argument(py::repr(element).cast<std::string>() +
                                            " is not the atomic number of an element, 1 to 118.");
              }
              // The number stays a double, so elementOfNumber and not a cast here decides about a
              // fraction such as 6.5.
              numbers.push_back(core::elementOfNumber(number, false));
            }
          } catch (const std::invalid_argument& error) {
            throw py::value_error(entry + error.what());
          }
        }
        return numbers;
      },
      "elements"_a, "The atomic numbers of LAMMPS atom types 1, 2, ... given as symbols or numbers; ValueError names a bad entry.");
  m.def(
      "analyze_arrays",
      [](const py::handle& numbers, const py::handle& positions, const py::handle& cell,
         const py::handle& pbc, int threads, int ringSizes, bool chemistry, const std::string& intactRule,
         const std::vector<PairCutoff>& bondCutoffs, bool distributions) {
        // Threads and options come first, as they are cheap to refuse compared with converting
        // large arrays.
        checkThreads(threads);
        core::AnalysisOptions options = analysisOptionsOf(chemistry, intactRule, bondCutoffs);
        options.threads = threads;
        options.distributions = distributions;
        const AtomsArrays arrays = checkedAtomsArrays(numbers, positions, cell, pbc);
        core::FlatCellCompletion completion;
        core::Structure frame = frameForAnalysis(arrays, completion);
        auto analysis = analyzeFrame(std::move(frame), options, ringSizes);
        // The cell is dealt with before the analysis starts, so analyzeFrame cannot know the
        // outcome and it is stored here.
        analysis->cellCompletion = completion;
        return analysis;
      },
      "numbers"_a, "positions"_a, "cell"_a, "pbc"_a, "threads"_a = 1, "ring_sizes"_a = 0, "chemistry"_a = false,
      "intact_rule"_a = "groups", "bond_cutoffs"_a = std::vector<PairCutoff>{}, "distributions"_a = false,
      "Ring percolation analysis of the atoms given as numpy arrays, with the counts of their "
      "shortest-path rings of sizes 3 to ring_sizes and their defects when that is not 0, with "
      "chemistry the census, and with distributions the bond distributions.");
  m.def(
      "check_analysis_options",
      [](bool chemistry, const std::string& intactRule, const std::vector<PairCutoff>& bondCutoffs) {
        // The result is dropped, as only the exception matters; using the same function as
        // analyze_arrays keeps the two in agreement.
        analysisOptionsOf(chemistry, intactRule, bondCutoffs);
      },
      "chemistry"_a, "intact_rule"_a, "bond_cutoffs"_a,
      "Raises ValueError for options the analysis refuses, before any frame is read.");
}

}  // namespace tarvelo::python_module
