#include "tarvelo/analysis/detail/network_distributions.hpp"

#include "tarvelo/analysis/detail/parallel_chunks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tarvelo::core::detail {
namespace {

/// floor(x) as an integer; a conversion alone for the usual x >= 0, as std::floor is a call on
/// the baseline instruction set.
std::int64_t floorOf(double x) {
  return x >= 0.0 ? static_cast<std::int64_t>(x) : static_cast<std::int64_t>(std::floor(x));
}

/// Adds one to the grid bin, widening the counts to reach it.
inline void count(Histogram& h, std::int64_t bin) {
  const std::int64_t k = bin - h.firstBin;
  if (k >= 0 && k < static_cast<std::int64_t>(h.counts.size())) {
    ++h.counts[static_cast<std::size_t>(k)];
    return;
  }
  if (h.counts.empty()) {
    h.firstBin = bin;
    h.counts.assign(1, 0);
  } else if (bin < h.firstBin) {
    h.counts.insert(h.counts.begin(), static_cast<std::size_t>(h.firstBin - bin), 0);
    h.firstBin = bin;
  } else {
    h.counts.resize(static_cast<std::size_t>(bin - h.firstBin + 1), 0);
  }
  ++h.counts[static_cast<std::size_t>(bin - h.firstBin)];
}

/// The 1° bin of an angle from its cosine, without an arc cosine per angle: bin k holds the
/// cosines from edge[k + 1] (excluded) to edge[k], the edges being the cosines of the bins' starts
/// less the billionth of a bin that puts an angle on an edge in the bin above it. A table over the
/// cosine gives the first bin a cosine can be in; the edges settle it in a step or two.
class AngleBins {
 public:
  AngleBins() {
    for (std::size_t k = 0; k < edge_.size(); ++k)
      edge_[k] = std::cos((static_cast<double>(k) - 1e-9) * std::numbers::pi / 180.0);
    for (std::size_t j = 0; j < cells; ++j) {
      // The bin of the cell's largest cosine, from an estimate moved to agree with the edges.
      const double c = -1.0 + static_cast<double>(j + 1) * cellWidth;
      auto k = static_cast<std::int32_t>(std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / std::numbers::pi);
      k = std::clamp(k, 0, lastBin);
      while (k > 0 && c > edge_[static_cast<std::size_t>(k)]) --k;
      while (k < lastBin && c <= edge_[static_cast<std::size_t>(k) + 1]) ++k;
      first_[j] = static_cast<std::uint8_t>(k);
    }
  }

  std::int64_t of(double cosine) const {
    const auto cell = static_cast<std::int64_t>((cosine + 1.0) / cellWidth);
    std::int32_t k = first_[static_cast<std::size_t>(std::clamp<std::int64_t>(cell, 0, cells - 1))];
    while (k < lastBin && cosine <= edge_[static_cast<std::size_t>(k) + 1]) ++k;
    return k;
  }

 private:
  static constexpr std::size_t cells = 512;
  static constexpr double cellWidth = 2.0 / cells;
  static constexpr std::int32_t lastBin = 179;
  std::array<double, 181> edge_;
  std::array<std::uint8_t, cells> first_;
};

}  // namespace

BondDistributions networkDistributions(const Structure& frame, const BondNetwork& network,
                                       const AnalysisOptions& options, const LargeBuffer<Vec3>& positions,
                                       BufferPool* pool) {
  const int threads = options.threads;
  // Per shift the translation of the bonded image.
  std::vector<Vec3> translation(network.shifts.size());
  for (std::size_t k = 0; k < network.shifts.size(); ++k) {
    const auto s = static_cast<std::int32_t>(k);
    if (s < network.imageCount) {
      const LatticeShift& l = network.shifts[k];
      translation[k] = frame.cell.a * static_cast<double>(l.na) + frame.cell.b * static_cast<double>(l.nb) +
                       frame.cell.c * static_cast<double>(l.nc);
    } else {
      const std::int32_t forced = s - network.imageCount;
      translation[k] = forced < network.forcedCount
                           ? network.forcedTranslations[static_cast<std::size_t>(forced)]
                           : -network.forcedTranslations[static_cast<std::size_t>(forced - network.forcedCount)];
    }
  }
  const std::size_t n = network.size();
  // Positions in the network's order, where bonded atoms sit close together.
  LargeBuffer<Vec3> gathered(pool);
  if (positions.size() != n) {
    gathered.resize(n);
    forEachChunk(n, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t a = begin; a < end; ++a)
        gathered[a] = frame.atoms[static_cast<std::size_t>(network.original[a])].position;
    });
  }
  const LargeBuffer<Vec3>& position = positions.size() == n ? positions : gathered;
  const AngleBins angleBins;
  // A product in place of a quotient per bond: the billionth of a bin (see Histogram) covers the
  // rounding.
  const double lengthOrigin = emptyBondDistributions(options).bondLengths.origin;
  const double perLengthBin = 1.0 / emptyBondDistributions(options).bondLengths.width;
  std::vector<BondDistributions> chunks(chunkCount(n, atomsPerChunk), emptyBondDistributions(options));
  forEachChunk(n, atomsPerChunk, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    BondDistributions& out = chunks[chunk];
    // Every angle falls in one of the fixed 180 bins.
    std::int64_t* const angleCounts = out.bondAngles.counts.data();
    struct Arm {
      Vec3 v;
      double length;
    };
    // A carbon has a handful of carbon neighbours; one squeezed among many takes the vector.
    std::array<Arm, 8> near;
    std::vector<Arm> many;
    for (std::size_t a = begin; a < end; ++a) {
      if (network.element[a] != ElementClass::Carbon) continue;
      network.prefetchListsAhead(a);
      const auto edges = network.of(a);
      count(out.coordination, static_cast<std::int64_t>(edges.size()));
      Arm* arms = near.data();
      if (edges.size() > near.size()) {
        many.resize(edges.size());
        arms = many.data();
      }
      std::size_t armCount = 0;
      const Vec3 from = position[a];
      for (const BondNetwork::Edge& e : edges) {
        const auto b = static_cast<std::size_t>(e.neighbour);
        if (network.element[b] != ElementClass::Carbon) continue;
        const Vec3 v = position[b] + translation[static_cast<std::size_t>(e.shift)] - from;
        const double length = norm(v);
        // A forced bond between atoms at one place has no direction: it makes no angle.
        if (length > 0.0) arms[armCount++] = {v, length};
        // Each bond once: from its smaller atom, and of a bond to an atom's own image, one entry.
        if (a < b || (a == b && e.shift > network.opposite(e.shift)))
          count(out.bondLengths, floorOf((length - lengthOrigin) * perLengthBin + 1e-9));
      }
      for (std::size_t i = 0; i < armCount; ++i)
        for (std::size_t j = i + 1; j < armCount; ++j)
          ++angleCounts[angleBins.of(dot(arms[i].v, arms[j].v) / (arms[i].length * arms[j].length))];
    }
  });
  BondDistributions total = emptyBondDistributions(options);
  for (const BondDistributions& c : chunks) addBondDistributions(total, c);
  return total;
}

}  // namespace tarvelo::core::detail
