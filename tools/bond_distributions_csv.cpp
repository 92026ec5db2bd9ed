/*
 * Flattens three histograms into one long table, in which the first column tells the quantities
 * apart.
 */
#include "bond_distributions_csv.hpp"

namespace tarvelo::tools {

void writeBondDistributionsCsv(std::FILE* out, const core::BondDistributions& distributions) {
  std::fputs("quantity,bin_start,bin_end,count\n", out);
  // The array points at the caller's histograms, so no counts are copied, and its order is the
  // order of the blocks in the output.
  const std::pair<const char*, const core::Histogram*> blocks[] = {{"bond_length", &distributions.bondLengths},
                                                                   {"bond_angle", &distributions.bondAngles},
                                                                   {"coordination", &distributions.coordination}};
  for (const auto& [name, histogram] : blocks)
    for (std::size_t k = 0; k < histogram->counts.size(); ++k)
      std::fprintf(out, "%s,%.10g,%.10g,%lld\n", name, histogram->binStart(k), histogram->binEnd(k),
                   static_cast<long long>(histogram->counts[k]));
}

}  // namespace tarvelo::tools
