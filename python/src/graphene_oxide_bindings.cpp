/*
 * Builds a graphene oxide structure from a Python dict of options and returns its numpy arrays
 * together with a report. A table maps option names to functions that cast a Python value and
 * store it in the options struct, so an option missing from the dict keeps the struct's default.
 * The filled options are checked before the build starts. The build runs without the GIL and fills
 * the structure and the report, which become Python objects once the GIL is held again.
 */
#include "bindings.hpp"
#include "library_errors.hpp"
#include "structure_arrays.hpp"

#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"

#include <pybind11/stl.h>

#include <functional>
#include <map>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::python_module {
namespace {

using Setter = std::function<void(core::GrapheneOxideOptions&, const py::handle&)>;

// T is named at the call and decides which Python values are accepted; Member is deduced from the
// pointer. With T = std::int32_t, for example, 3000000000 fails as a cast error and is not
// wrapped.
template <class T, class Member>
Setter set(Member member) {
  return [member](core::GrapheneOxideOptions& options, const py::handle& value) {
    options.*member = value.cast<T>();
  };
}

const std::map<std::string, Setter>& optionSetters() {
  using O = core::GrapheneOxideOptions;
  // Built once, at the first call, and shared afterwards. Because the same map is returned by
  // reference, the iterators of separate find() and end() calls can be compared.
  static const std::map<std::string, Setter> setters{
      {"nanoflake", set<bool>(&O::nanoflake)},
      {"vacuum", set<double>(&O::vacuum)},
      {"rectangular_cell", set<bool>(&O::rectangularCell)},
      {"repeats_a", set<std::int32_t>(&O::repeatsA)},
      {"repeats_b", set<std::int32_t>(&O::repeatsB)},
      {"flake_index", set<std::int32_t>(&O::flakeIndex)},
      {"hydrogenate_edges", set<bool>(&O::hydrogenateEdges)},
      {"placement_mode",
       [](O& options, const py::handle& value) {
         // The cast through std::uint8_t makes -1 or 256 fail instead of wrapping round to another
         // mode.
         options.placementMode = core::PlacementMode(value.cast<std::uint8_t>());
       }},
      {"kind_coverage", set<std::array<double, 4>>(&O::kindCoverage)},
      {"ratio_weights", set<std::array<double, 4>>(&O::ratioWeights)},
      {"target_ratio", set<double>(&O::targetRatio)},
      {"basal_oxygen_share", set<double>(&O::basalOxygenShare)},
      {"basal_coverage", set<double>(&O::basalCoverage)},
      {"rim_coverage", set<double>(&O::rimCoverage)},
      {"rim_carboxyl_share", set<double>(&O::rimCarboxylShare)},
      {"basal_hydroxyl_share", set<double>(&O::basalHydroxylShare)},
      {"seed", set<std::uint32_t>(&O::seed)},
      {"both_faces", set<bool>(&O::bothFaces)},
      {"hydroxyl_pairs", set<bool>(&O::hydroxylPairs)},
      {"remove_blocked_sites", set<bool>(&O::removeBlockedSites)},
  };
  return setters;
}

py::dict reportOf(const core::GrapheneOxideReport& report) {
  py::dict d;
  d["substrate_atoms"] = report.substrateAtoms;
  d["basal_carbons"] = report.basalCarbons;
  d["edge_carbons"] = report.edgeCarbons;
  d["placed"] = report.placed;
  d["requested"] = report.requested;
  d["functionalized_carbons"] = report.functionalizedCarbons;
  d["carbon_atoms"] = report.carbonAtoms;
  d["oxygen_atoms"] = report.oxygenAtoms;
  d["hydrogen_atoms"] = report.hydrogenAtoms;
  d["edge_hydrogens"] = report.edgeHydrogens;
  d["target_ratio"] = report.targetRatio;
  d["target_reached"] = report.targetReached;
  d["rim_requested"] = report.rimRequested;
  d["rim_placed"] = report.rimPlaced;
  d["basal_requested"] = report.basalRequested;
  d["basal_placed"] = report.basalPlaced;
  // Computed from the filled report at this point, not read from a field of it.
  d["carbon_oxygen_ratio"] = core::carbonOxygenRatio(report).second;
  return d;
}

}  // namespace

void bindGrapheneOxide(py::module_& m) {
  m.def(
      "build_graphene_oxide",
      [](const py::dict& given) {
        core::GrapheneOxideOptions options;
        for (const auto& [key, value] : given) {
          // str() accepts a key of any type, so a key such as 3 ends up as the unknown option '3'
          // and not as a failed cast.
          const auto name = py::str(key).cast<std::string>();
          const auto found = optionSetters().find(name);
          if (found == optionSetters().end()) throw py::value_error("Unknown option '" + name + "'.");
          try {
            found->second(options, value);
          } catch (const py::cast_error&) {
            // Left alone, pybind11 would turn the cast error into a RuntimeError that does not
            // name the option.
            throw py::value_error("The option '" + name + "' cannot take the value " +
                                  py::repr(value).cast<std::string>() + ".");
          }
        }
        core::GrapheneOxideReport report;
        core::Structure structure = raisingAs(PyExc_ValueError, [&] {
          core::checkGrapheneOxideOptions(options);
          // The guard takes the GIL back when the lambda is left, also by an exception, so
          // raisingAs holds it again when it sets the Python error.
          py::gil_scoped_release release;
          return core::buildGrapheneOxide(options, &report);
        });
        py::dict result = arraysFromStructure(structure);
        result["report"] = reportOf(report);
        result["warnings"] = report.warnings;
        return result;
      },
      "options"_a);
}

}  // namespace tarvelo::python_module
