/*
 * Offers the shortest-path ring search to Python as one function from numpy arrays to numpy
 * arrays. The input is checked and turned into a frame, the search runs on that frame without the
 * GIL, and arraysOf copies its result into new arrays once the GIL is held again. The tuple it
 * returns is positional, so its order is a contract with the Python side.
 */
#include "bindings.hpp"
#include "frame_analysis.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/structure/flat_cell.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {

namespace {

/// counts (sizes 3..maxSize), ring atoms back to back, ring offsets, per-atom counts (atoms × sizes)
/// and the cell completion, as the Python wrapper unpacks them.
py::tuple arraysOf(const core::RingStatistics& stats, std::size_t atomCount, const char* completion) {
  // Given a pointer and no owner, array_t copies the data, so the arrays stay valid after stats is
  // gone.
  py::array_t<std::int64_t> counts(py::ssize_t(stats.counts.size()), stats.counts.data());
  py::array_t<std::int32_t> atoms(py::ssize_t(stats.ringAtoms.size()), stats.ringAtoms.data());
  // Allocated first and then filled, so that std::copy converts each offset to a 64-bit integer.
  py::array_t<std::int64_t> offsets{py::ssize_t(stats.ringOffsets.size())};
  std::copy(stats.ringOffsets.begin(), stats.ringOffsets.end(), offsets.mutable_data());
  // Column k stands for rings of k + 3 atoms: a six-membered ring counts in column 3, and a
  // maxSize of 12 gives ten columns.
  const auto sizes = py::ssize_t(stats.counts.size());
  py::array_t<std::int32_t> perAtom({py::ssize_t(atomCount), sizes});
  auto view = perAtom.mutable_unchecked<2>();
  for (py::ssize_t k = 0; k < sizes; ++k) {
    const std::vector<std::int32_t>& column = stats.atomRingCounts[static_cast<std::size_t>(k)];
    // A size may have an empty column instead of one full of zeros. The zeros must still be
    // written, since the new array's memory is not initialised.
    for (py::ssize_t a = 0; a < py::ssize_t(atomCount); ++a)
      view(a, k) = column.empty() ? 0 : column[static_cast<std::size_t>(a)];
  }
  return py::make_tuple(counts, atoms, offsets, perAtom, completion);
}

}  // namespace

void bindRingStatistics(py::module_& m) {
  m.attr("MAXIMUM_RING_SIZE") = core::maximumRingSize;
  m.def(
      "ring_statistics_arrays",
      [](const py::handle& numbers, const py::handle& positions, const py::handle& cell, const py::handle& pbc,
         int maxSize, int threads, const std::vector<PairCutoff>& bondCutoffs) {
        checkThreads(threads);
        // The caller controls only the bond cut-offs; chemistry is off and the rule is the same
        // "groups" that Trajectory has as its default.
        core::AnalysisOptions options = analysisOptionsOf(false, "groups", bondCutoffs);
        // Set afterwards, because analysisOptionsOf returns options for one thread.
        options.threads = threads;
        const AtomsArrays arrays = checkedAtomsArrays(numbers, positions, cell, pbc);
        core::FlatCellCompletion completion;
        core::Structure frame = frameForAnalysis(arrays, completion);
        core::RingStatistics stats;
        // The GIL is released only inside the lambda: it is back before an error is raised as
        // ValueError and before arraysOf creates Python objects.
        raisingAs(PyExc_ValueError, [&] {
          py::gil_scoped_release release;
          stats = core::findShortestPathRings(frame, maxSize, options);
        });
        const char* name = completion == core::FlatCellCompletion::Completed            ? "completed"
                           : completion == core::FlatCellCompletion::PeriodicityIgnored ? "ignored"
                                                                                         : "";
        return arraysOf(stats, frame.atoms.size(), name);
      },
      "numbers"_a, "positions"_a, "cell"_a, "pbc"_a, "max_size"_a = 12, "threads"_a = 1,
      "bond_cutoffs"_a = std::vector<PairCutoff>{},
      "Shortest-path rings of the atoms given as numpy arrays: counts, ring atoms, ring offsets, "
      "per-atom counts and the cell completion.");
}

}  // namespace tarvelo::python_module
