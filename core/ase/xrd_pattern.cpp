/*
 * Turns a structure into a sampled diffraction pattern by driving ase's XrDebye calculator from
 * C++. The counts are narrowed first; then, inside one callPython call, the atoms are repeated if
 * asked, the form-factor method is chosen, and the angle grid and computed intensities are copied
 * into plain vectors.
 */
#include "tarvelo/ase/xrd_pattern.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/numpy_array.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <pybind11/stl.h>

#include <algorithm>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
using detail::atomsObjectFromStructure;
using detail::callPython;
using detail::Float64Array;
using detail::toFloat64Array;

namespace {

// Keeps the low 32 bits and reads them as signed: 4294967297 becomes 1, and 18446744073709551615
// becomes -1.
std::int32_t lowSigned32(std::uint64_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
}

/// "Iwasa" when ase has Waasmaier–Kirfel coefficients for every element, else "Z".
std::string formFactorMethod(const Structure& structure, const py::handle& table) {
  // A single element missing from the table switches the whole structure to "Z".
  for (const Atom& atom : structure.atoms)
    if (!table.contains(py::str(elementOf(atom.atomicNumber).symbol))) return "Z";
  return "Iwasa";
}

}  // namespace

XrdPattern simulateXrd(const Structure& structure, std::uint64_t pointCount, std::uint64_t repetitions,
                       double wavelength, double firstAngle, double lastAngle) {
  const std::int32_t points = lowSigned32(pointCount);
  const std::int32_t r = lowSigned32(repetitions);
  return callPython("XRD simulation failed", [&] {
    py::object atoms = atomsObjectFromStructure(structure);
    // Axes that are not periodic keep a factor of 1: with r = 3 and periodicity along the first
    // two axes, the tuple is (3, 3, 1).
    if (r > 1 && structure.cell.hasVolume()) {
      const auto& pbc = structure.cell.pbc;
      atoms = atoms.attr("repeat")(py::make_tuple(pbc[0] ? r : 1, pbc[1] ? r : 1, pbc[2] ? r : 1));
    }
    const py::module_ numpy = py::module_::import("numpy");
    const py::module_ xrdebye = py::module_::import("ase.utils.xrdebye");

    XrdPattern pattern;
    pattern.method = formFactorMethod(structure, xrdebye.attr("waasmaier"));
    const py::object calculator = xrdebye.attr("XrDebye")("atoms"_a = atoms, "wavelength"_a = wavelength,
                                                          "method"_a = pattern.method, "warn"_a = false);
    // linspace includes both ends: 4 points from 0 to 90 give 0, 30, 60 and 90.
    const py::object grid = numpy.attr("linspace")(firstAngle, lastAngle, points);
    const py::object values = calculator.attr("calc_pattern")("x"_a = grid, "mode"_a = "XRD");

    const Float64Array intensities = toFloat64Array(values);
    const Float64Array angles = toFloat64Array(grid);
    const auto intensityView = intensities.unchecked<1>();
    const auto angleView = angles.unchecked<1>();
    // The unchecked views do no bounds checks, so the shorter length limits both reads.
    const py::ssize_t m = std::min(intensityView.shape(0), angleView.shape(0));
    pattern.twoTheta.reserve(static_cast<std::size_t>(m));
    pattern.intensity.reserve(static_cast<std::size_t>(m));
    for (py::ssize_t i = 0; i < m; ++i) {
      pattern.twoTheta.push_back(angleView(i));
      pattern.intensity.push_back(intensityView(i));
    }
    return pattern;
  });
}

}  // namespace tarvelo::core
