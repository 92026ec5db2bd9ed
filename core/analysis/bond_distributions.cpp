/*
 * Makes the bond-length, bond-angle and coordination histograms of one frame and merges those of
 * several. For a frame with atoms, the bond network is built first and networkDistributions does
 * the counting; a frame without atoms gets the empty bins. Merging aligns two histograms through
 * firstBin, so they must share origin and width but may cover different ranges.
 */
#include "tarvelo/analysis/bond_distributions.hpp"

#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/analysis_checks.hpp"
#include "tarvelo/analysis/detail/network_distributions.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <cmath>
#include <numeric>
#include <string>

namespace tarvelo::core {
namespace {

constexpr double minimumBondLength = 0.4;  ///< Å, the bond search's lower bound
constexpr double lengthBin = 0.005;        ///< Å
constexpr double angleBin = 1.0;           ///< degrees

Histogram emptyHistogram(double origin, double width, std::size_t bins) {
  Histogram h;
  h.origin = origin;
  h.width = width;
  h.counts.assign(bins, 0);
  return h;
}

void addHistogram(Histogram& into, const Histogram& from, const char* name) {
  if (from.counts.empty()) return;
  // This comes before the test for an empty target, so even a histogram without counts must
  // already have the origin and width of the one added.
  if (into.origin != from.origin || into.width != from.width)
    detail::fail(std::string("The ") + name + " histograms have different bins and cannot be added.");
  if (into.counts.empty()) {
    into = from;
    return;
  }
  const std::int64_t first = std::min(into.firstBin, from.firstBin);
  const std::int64_t end = std::max(into.firstBin + static_cast<std::int64_t>(into.counts.size()),
                                    from.firstBin + static_cast<std::int64_t>(from.counts.size()));
  // The front is padded before firstBin changes, because the number of zeros comes from its old
  // value. With bins 2 to 4 in into and 0 to 5 in from, two zeros go in front and the resize to 6
  // adds one at the back.
  if (first < into.firstBin) into.counts.insert(into.counts.begin(), static_cast<std::size_t>(into.firstBin - first), 0);
  into.firstBin = first;
  into.counts.resize(static_cast<std::size_t>(end - first), 0);
  for (std::size_t k = 0; k < from.counts.size(); ++k)
    into.counts[static_cast<std::size_t>(from.firstBin - first) + k] += from.counts[k];
}

}  // namespace

std::int64_t Histogram::total() const { return std::accumulate(counts.begin(), counts.end(), std::int64_t{0}); }

BondDistributions emptyBondDistributions(const AnalysisOptions& options) {
  double cutoff = 2.0 * elementOf(6).covalentRadius * detail::bondRadiusFactor;
  for (const BondCutoff& c : options.bondCutoffs)
    if (c.first == 6 && c.second == 6) cutoff = c.distance;
  BondDistributions d;
  // The last bin may reach past the cut-off: 1.748 Å gives 269.6, so 270 bins. For 1.85 Å the
  // quotient is 290, and subtracting 1e-9 keeps a rounding error just above it from adding a bin.
  d.bondLengths = emptyHistogram(minimumBondLength, lengthBin,
                                 static_cast<std::size_t>(std::ceil((cutoff - minimumBondLength) / lengthBin - 1e-9)));
  d.bondAngles = emptyHistogram(0.0, angleBin, 180);
  // One bin is enough to start with, since addHistogram widens the range when higher coordinations
  // are added.
  d.coordination = emptyHistogram(0.0, 1.0, 1);
  return d;
}

void addBondDistributions(BondDistributions& into, const BondDistributions& from) {
  addHistogram(into.bondLengths, from.bondLengths, "bond-length");
  addHistogram(into.bondAngles, from.bondAngles, "bond-angle");
  addHistogram(into.coordination, from.coordination, "coordination");
}

BondDistributions bondDistributions(const Structure& frame, const AnalysisOptions& options) {
  // Checked before the early return, so that bad options are refused for an empty frame too.
  detail::checkAnalysisOptions(options);
  if (frame.atoms.empty()) return emptyBondDistributions(options);
  detail::LargeBuffer<Vec3> positions;
  const detail::BondNetwork network = detail::buildBondNetwork(frame, detail::bondRuleOf(options), options.threads,
                                                               detail::ListOrder::AsFound, nullptr, &positions);
  return detail::networkDistributions(frame, network, options, positions);
}

}  // namespace tarvelo::core
