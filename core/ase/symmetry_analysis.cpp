/*
 * Runs two embedded Python scripts against spglib: one finds the space group of a structure, the
 * other rebuilds its cell in standardised form. Both entry points check cell volume, finite
 * geometry and tolerance in C++ first, then fill a fresh scope dictionary with an ASE Atoms object
 * and the parameters, run the script and read its output variable back from the same dictionary.
 * They differ in how they fail: the analysis puts bad input and Python errors into the error
 * string, while the standardisation throws.
 */
#include "tarvelo/ase/symmetry_analysis.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <pybind11/stl.h>

#include <cmath>
#include <set>
#include <stdexcept>

namespace py = pybind11;

namespace tarvelo::core {
using detail::atomsObjectFromStructure;
using detail::callPython;
using detail::pythonErrorText;
using detail::requirePythonRuntime;
using detail::runPythonScript;
using detail::structureFromAtoms;

namespace {

// Takes atoms and symprec from the scope and leaves a dictionary in result. The crystal system is
// the first entry whose bound is not below the space-group number: 62 passes 2 and 15 and stops at
// 74, orthorhombic. The helper field copes with a dataset that is a dictionary as well as one with
// attributes. Wyckoff letters and equivalent atoms share one try, so a failure in either empties
// both lists.
constexpr const char* symmetryScript = R"py(
try:
    import spglib
except ImportError:
    result = {"error": "spglib is not installed (pip install spglib)"}
else:
    cell = (atoms.cell[:], atoms.get_scaled_positions(), atoms.numbers)
    dataset = spglib.get_symmetry_dataset(cell, symprec=symprec)
    if dataset is None:
        result = {"error": "symmetry detection failed"}
    else:
        def field(name):
            return dataset[name] if isinstance(dataset, dict) else getattr(dataset, name)
        number = int(field("number"))
        systems = [(2, "triclinic"), (15, "monoclinic"), (74, "orthorhombic"),
                   (142, "tetragonal"), (167, "trigonal"), (194, "hexagonal"),
                   (230, "cubic")]
        crystal = next(name for bound, name in systems if number <= bound)
        result = {"symbol": str(field("international")), "number": number,
                  "pointgroup": str(field("pointgroup")), "system": crystal,
                  "error": ""}
        # Per-atom Wyckoff letters and equivalence classes come back in the
        # same dataset — no extra spglib call. Guard for API differences.
        try:
            result["wyckoffs"] = [str(w) for w in field("wyckoffs")]
            result["equivalent_atoms"] = [int(x) for x in field("equivalent_atoms")]
        except Exception:
            result["wyckoffs"] = []
            result["equivalent_atoms"] = []
        try:
            result["hall"] = int(field("hall_number"))
        except Exception:
            result["hall"] = 0
)py";

// Leaves the new structure in result_atoms. It is built from numbers, scaled positions and lattice
// alone, so other data on the input atoms does not carry over. A missing spglib is not caught
// here, unlike in symmetryScript, and surfaces as a Python error.
constexpr const char* standardizeScript = R"py(
import spglib
from ase import Atoms

cell = (atoms.cell[:], atoms.get_scaled_positions(), atoms.numbers)
res = spglib.standardize_cell(cell, to_primitive=to_primitive,
                              no_idealize=no_idealize, symprec=symprec)
if res is None:
    raise RuntimeError("spglib.standardize_cell failed (symmetry undetectable "
                       "at this tolerance?)")
lattice, scaled, numbers = res
result_atoms = Atoms(numbers=numbers, scaled_positions=scaled, cell=lattice,
                     pbc=True)
)py";

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// spglib 2.0 crashes the process on non-finite coordinates or a tolerance that is not
// positive, and never returns for a tolerance of zero; such input stops here.
bool hasFiniteGeometry(const Structure& structure) {
  const Cell& cell = structure.cell;
  if (!isFinite(cell.a) || !isFinite(cell.b) || !isFinite(cell.c)) return false;
  for (const Atom& atom : structure.atoms)
    if (!isFinite(atom.position)) return false;
  return true;
}

// NaN fails the first comparison and positive infinity the second.
bool isUsableTolerance(double symprec) { return symprec > 0 && std::isfinite(symprec); }

}  // namespace

SymmetryInfo analyzeSymmetry(const Structure& structure, double symprec) {
  SymmetryInfo info;
  if (!structure.cell.hasVolume()) {
    info.error = "no unit cell";
    return info;
  }
  if (!hasFiniteGeometry(structure)) {
    info.error = "non-finite atom position or cell vector";
    return info;
  }
  if (!isUsableTolerance(symprec)) {
    info.error = "symmetry tolerance must be a positive finite number";
    return info;
  }
  // Stands outside the try block, so an exception from it would reach the caller instead of ending
  // up in info.error.
  requirePythonRuntime("Symmetry analysis failed");
  try {
    py::dict scope;
    scope["atoms"] = atomsObjectFromStructure(structure);
    scope["symprec"] = py::float_(symprec);
    runPythonScript(symmetryScript, scope);

    const py::dict result = scope["result"];
    // The script sets this key on success too, as an empty text, so its presence alone does not
    // mean failure.
    if (result.contains("error")) {
      info.error = py::str(result["error"]).cast<std::string>();
      if (!info.error.empty()) return info;
    }
    info.symbol = py::str(result["symbol"]).cast<std::string>();
    info.number = result["number"].cast<int>();
    info.pointGroup = py::str(result["pointgroup"]).cast<std::string>();
    info.crystalSystem = py::str(result["system"]).cast<std::string>();
    if (result.contains("hall")) info.hallNumber = result["hall"].cast<int>();
    if (result.contains("wyckoffs")) info.wyckoffs = result["wyckoffs"].cast<std::vector<std::string>>();
    if (result.contains("equivalent_atoms"))
      info.equivalentAtoms = result["equivalent_atoms"].cast<std::vector<int>>();
  } catch (const py::error_already_set& error) {
    info.error = "symmetry query failed: " + pythonErrorText(error);
    return info;
  }
  // The set drops repeats: equivalentAtoms of 0, 0, 2, 2, 2 gives 2 sites, and an empty list gives
  // 0.
  info.distinctSiteCount =
      static_cast<int>(std::set<int>(info.equivalentAtoms.begin(), info.equivalentAtoms.end()).size());
  return info;
}

Structure standardizeCell(const Structure& structure, bool toPrimitive, bool idealize, double symprec) {
  // The three input checks throw before callPython is entered, so their messages reach the caller
  // as written.
  if (!structure.cell.hasVolume())
    throw std::runtime_error("Cell standardization needs a defined periodic unit cell.");
  if (!hasFiniteGeometry(structure))
    throw std::runtime_error("Cell standardization needs finite atom positions and cell vectors.");
  if (!isUsableTolerance(symprec))
    throw std::runtime_error("Cell standardization needs a positive finite symmetry tolerance.");
  return callPython("Cell standardization failed (is spglib installed?)", [&] {
    py::dict scope;
    scope["atoms"] = atomsObjectFromStructure(structure);
    scope["symprec"] = py::float_(symprec);
    scope["to_primitive"] = py::bool_(toPrimitive);
    // spglib's flag has the opposite sense, hence the negation.
    scope["no_idealize"] = py::bool_(!idealize);
    runPythonScript(standardizeScript, scope);
    return structureFromAtoms(scope["result_atoms"]);
  });
}

}  // namespace tarvelo::core
