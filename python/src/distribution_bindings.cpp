/*
 * Lets Python sum bond histograms over many frames in one BondDistributions object. It starts
 * empty and grows either from numpy arrays, whose bonds are found here, or from a finished
 * analysis that kept its distributions; histogram then copies one quantity out as arrays.
 */
#include "bindings.hpp"
#include "frame_analysis.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/structure/flat_cell.hpp"

#include <pybind11/numpy.h>

#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {

namespace {

// Returns a reference into d, so d must outlive its use; an unknown name raises ValueError instead
// of giving an empty histogram.
const core::Histogram& histogramNamed(const core::BondDistributions& d, const std::string& name) {
  if (name == "bond_length") return d.bondLengths;
  if (name == "bond_angle") return d.bondAngles;
  if (name == "coordination") return d.coordination;
  throw py::value_error("There is no distribution named '" + name +
                        "'; there are 'bond_length', 'bond_angle' and 'coordination'.");
}

}  // namespace

void bindDistributions(py::module_& m) {
  py::class_<core::BondDistributions>(m, "BondDistributions",
                                      "Bond-length, bond-angle and coordination histograms summed over frames.")
      .def(py::init([] { return core::emptyBondDistributions(); }))
      .def(
          "add_arrays",
          [](core::BondDistributions& into, const py::handle& numbers, const py::handle& positions,
             const py::handle& cell, const py::handle& pbc, int threads) {
            checkThreads(threads);
            const AtomsArrays arrays = checkedAtomsArrays(numbers, positions, cell, pbc);
            core::FlatCellCompletion completion;
            const core::Structure frame = frameForAnalysis(arrays, completion);
            // The frame's histograms are complete before they are added, so a failure while
            // computing them leaves the sum as it was. Only threads is set: bond cutoffs given to
            // analyze_arrays play no part here.
            raisingAs(PyExc_ValueError, [&] {
              py::gil_scoped_release release;
              core::addBondDistributions(into, core::bondDistributions(frame, core::AnalysisOptions{threads}));
            });
            // The same words as FrameAnalysis.cell_completion, fit to be passed to cell_warning.
            return completion == core::FlatCellCompletion::Completed            ? "completed"
                   : completion == core::FlatCellCompletion::PeriodicityIgnored ? "ignored"
                                                                                 : "";
          },
          "numbers"_a, "positions"_a, "cell"_a, "pbc"_a, "threads"_a = 1,
          "Adds the bonds of the atoms given as numpy arrays; returns the cell completion.")
      .def(
          "add_analysis",
          [](core::BondDistributions& into, const FrameAnalysis& analysis) {
            // Distributions exist only when the analysis was asked for them, so this is tested
            // before they are dereferenced.
            if (!analysis.report.distributions)
              throw py::value_error("The frame was analysed without its bond distributions.");
            core::addBondDistributions(into, *analysis.report.distributions);
          },
          "analysis"_a, "Adds the bond distributions of an analysis made with distributions=True.")
      .def(
          "histogram",
          [](const core::BondDistributions& d, const std::string& name) {
            const core::Histogram& h = histogramNamed(d, name);
            const auto n = py::ssize_t(h.counts.size());
            // Starts and ends are separate arrays of n entries each, so entry k of all three
            // arrays describes bin k.
            py::array_t<double> start(n), end(n);
            for (py::ssize_t k = 0; k < n; ++k) {
              start.mutable_at(k) = h.binStart(static_cast<std::size_t>(k));
              end.mutable_at(k) = h.binEnd(static_cast<std::size_t>(k));
            }
            // The counts are copied, so frames added later do not change an array already handed
            // out.
            return py::make_tuple(start, end, py::array_t<std::int64_t>(n, h.counts.data()));
          },
          "name"_a, "The bins' starts and ends and the counts of one quantity.");
}

}  // namespace tarvelo::python_module
