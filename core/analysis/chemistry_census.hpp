#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>

namespace tarvelo::core {

/// What a frame is made of, counted on the bonds of its ring analysis. A neighbour is a bonded
/// atom of any element, counted once per bond (an atom bonded to two images of one atom counts it
/// twice).
struct ChemistryCensus {
  std::int64_t carbons = 0;       ///< carbon atoms
  std::int64_t spCarbons = 0;     ///< carbons with 2 neighbours
  std::int64_t sp2Carbons = 0;    ///< with 3
  std::int64_t sp3Carbons = 0;    ///< with 4
  std::int64_t otherCarbons = 0;  ///< with 0, 1 or more than 4
  std::int64_t epoxides = 0;      ///< epoxide groups the analysis found
  std::int64_t hydroxyls = 0;     ///< hydroxyl groups
  std::int64_t carboxyls = 0;     ///< carboxyl groups
  std::int64_t carbonyls = 0;     ///< carbonyl groups
  std::int64_t unclassifiedOxygens = 0;  ///< oxygens bonded to a carbon, in no group
  std::int64_t unclassifiedCarbons = 0;  ///< carbons bonded to an oxygen, in no group
  double oxygenToCarbon = 0.0;           ///< oxygen atoms / carbon atoms; 0 without carbon
  double hydrogenToCarbon = 0.0;         ///< hydrogen atoms / carbon atoms; 0 without carbon
  std::int64_t fragments = 0;             ///< connected pieces of the bond network, single atoms too
  std::int64_t largestFragmentAtoms = 0;  ///< atoms of the largest piece; 0 without atoms
  std::int64_t h2o = 0;  ///< pieces that are one oxygen and two hydrogens, each bonded to the oxygen
  std::int64_t co = 0;   ///< one carbon and one oxygen
  std::int64_t co2 = 0;  ///< one carbon and two oxygens, each bonded to the carbon
  std::int64_t h2 = 0;   ///< two hydrogens
  std::int64_t o2 = 0;   ///< two oxygens

  friend bool operator==(const ChemistryCensus&, const ChemistryCensus&) = default;
};

/// The census of the frame on the bonds of analyzeRingPercolation(frame, options) (its bonding
/// rule and cut-offs); analyzeRingPercolation with options.chemistry gives the same without a
/// second bond search. Throws what analyzeRingPercolation(frame, options) throws.
TARVELO_CORE_EXPORT ChemistryCensus chemistryCensus(const Structure& frame, const AnalysisOptions& options = {});

}  // namespace tarvelo::core
