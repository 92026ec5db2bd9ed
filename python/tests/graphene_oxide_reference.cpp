// Prints the C++ builder's atoms and labels for options given as name=value arguments, so that
// the Python tests can compare the module's atoms with them.

#include "tarvelo/grapheneoxide/graphene_oxide_builder.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// Sets one option from its text. The value is parsed as a number before the name is looked at, so
// text that is no number fails in std::stod even for an unknown name. Flags are true for anything
// but 0, and integer options drop the fraction. A double holds every 32-bit seed exactly.
void apply(tarvelo::core::GrapheneOxideOptions& options, const std::string& name, const std::string& value) {
  const double number = std::stod(value);
  // The names are not quite those of the Python module: the four entries of kindCoverage are set
  // one by one here, and options such as vacuum end in the throw.
  if (name == "nanoflake")
    options.nanoflake = number != 0;
  else if (name == "repeats_a")
    options.repeatsA = static_cast<int>(number);
  else if (name == "repeats_b")
    options.repeatsB = static_cast<int>(number);
  else if (name == "flake_index")
    options.flakeIndex = static_cast<int>(number);
  else if (name == "hydrogenate_edges")
    options.hydrogenateEdges = number != 0;
  else if (name == "placement_mode")
    options.placementMode = tarvelo::core::PlacementMode(static_cast<int>(number));
  else if (name == "epoxide")
    options.kindCoverage[0] = number;
  else if (name == "hydroxyl")
    options.kindCoverage[1] = number;
  else if (name == "carboxyl")
    options.kindCoverage[2] = number;
  else if (name == "carbonyl")
    options.kindCoverage[3] = number;
  else if (name == "target_ratio")
    options.targetRatio = number;
  else if (name == "basal_coverage")
    options.basalCoverage = number;
  else if (name == "rim_coverage")
    options.rimCoverage = number;
  else if (name == "seed")
    options.seed = static_cast<unsigned>(number);
  else if (name == "both_faces")
    options.bothFaces = number != 0;
  else if (name == "hydroxyl_pairs")
    options.hydroxylPairs = number != 0;
  else if (name == "remove_blocked_sites")
    options.removeBlockedSites = number != 0;
  else
    throw std::runtime_error("Unknown option '" + name + "'.");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    tarvelo::core::GrapheneOxideOptions options;
    for (int i = 1; i < argc; ++i) {
      const std::string argument = argv[i];
      // The first '=' splits the argument: "seed=7" has it at index 4 and gives "seed" and "7".
      // When a name is repeated, the last value wins.
      const auto equals = argument.find('=');
      if (equals == std::string::npos)
        throw std::runtime_error("Expected name=value, not '" + argument + "'.");
      apply(options, argument.substr(0, equals), argument.substr(equals + 1));
    }
    tarvelo::core::GrapheneOxideReport report;
    const tarvelo::core::Structure built = tarvelo::core::buildGrapheneOxide(options, &report);
    const auto& cell = built.cell;
    // The count comes first and tells a reader how many atom lines to expect. For two atoms the
    // output is the count, three cell vectors, the periodicity, two atom lines and the warnings.
    std::printf("%zu\n", built.atoms.size());
    // 17 significant digits are enough to get the same double back when the text is read.
    for (const auto& v : {cell.a, cell.b, cell.c}) std::printf("%.17g %.17g %.17g\n", v.x, v.y, v.z);
    std::printf("%d %d %d\n", static_cast<int>(cell.pbc[0]), static_cast<int>(cell.pbc[1]),
                static_cast<int>(cell.pbc[2]));
    const auto& labels = built.scalarArrays;
    for (std::size_t i = 0; i < built.atoms.size(); ++i) {
      const auto& atom = built.atoms[i];
      // at() throws when a label array is absent, which ends the program with a failure after the
      // lines already printed. Without atoms the labels are not looked up.
      std::printf("%d %.17g %.17g %.17g %g %g %g %g\n", atom.atomicNumber, atom.position.x, atom.position.y,
                  atom.position.z, labels.at("edge")[i], labels.at("go_group")[i],
                  labels.at("go_group_id")[i], labels.at("go_pair_id")[i]);
    }
    std::printf("%s\n", report.warnings.c_str());
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    // Errors go to stderr, so stdout carries nothing but the structure and its warnings.
    std::fprintf(stderr, "%s\n", error.what());
    return EXIT_FAILURE;
  }
}
