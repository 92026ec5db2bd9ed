#include "tarvelo/analysis/detail/ring_analysis.hpp"

#include "tarvelo/analysis/detail/analysis_checks.hpp"
#include "tarvelo/analysis/detail/bond_network.hpp"
#include "tarvelo/analysis/detail/network_distributions.hpp"
#include "tarvelo/analysis/detail/census.hpp"
#include "tarvelo/analysis/detail/group_detection.hpp"
#include "tarvelo/analysis/detail/image_components.hpp"
#include "tarvelo/analysis/detail/parallel_chunks.hpp"
#include "tarvelo/analysis/detail/ring_search.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <string>

namespace tarvelo::core {
using detail::adviseHugePages;
using detail::atomsPerChunk;
using detail::BondNetwork;
using detail::BufferPool;
using detail::buildBondNetwork;
using detail::canonicalKey;
using detail::chunkCount;
using detail::detectGroups;
using detail::ElementClass;
using detail::forEachChunk;
using detail::forEachRing;
using detail::joinEdges;
using detail::kindsByInput;
using detail::LargeBuffer;
using detail::networkDistributions;
using detail::ListOrder;
using detail::lowerTo;
using detail::RingAtoms;
using detail::RingEdges;
using detail::ringSearchChunks;
using detail::runningSums;
using detail::withImageComponents;

namespace {

// Rings between a random counter asked for and used: enough to cover a trip to memory.
constexpr std::size_t ringsAhead = 16;

/// A ring as the search hands it over, before it takes its place in the report.
struct FoundRing {
  RingAtoms atoms;     ///< input indices
  std::int32_t start;  ///< internal index of atoms[0]
  bool intact;
};

/// sp2 fraction: the carbons in no group among all carbons.
double freeCarbonFraction(const BondNetwork& network, const LargeBuffer<std::int8_t>& kind, int threads) {
  struct Counts {
    std::size_t carbons = 0, free = 0;
  };
  std::vector<Counts> counts(chunkCount(network.size(), atomsPerChunk));
  forEachChunk(network.size(), atomsPerChunk, threads,
               [&](std::size_t chunk, std::size_t begin, std::size_t end) {
                 for (std::size_t a = begin; a < end; ++a)
                   if (network.element[a] == ElementClass::Carbon) {
                     ++counts[chunk].carbons;
                     if (kind[a] == -1) ++counts[chunk].free;
                   }
               });
  Counts total;
  for (const Counts& c : counts) {
    total.carbons += c.carbons;
    total.free += c.free;
  }
  return total.carbons >= 1 ? static_cast<double>(total.free) / static_cast<double>(total.carbons) : 0.0;
}

/// Per internal atom whether it keeps a ring from being intact under a rule other than the groups':
/// a carbon bonded to an oxygen, or one without exactly three carbon neighbours.
LargeBuffer<std::uint8_t> ringBreakers(const BondNetwork& network, IntactRule rule, int threads,
                                       BufferPool* pool) {
  LargeBuffer<std::uint8_t> breaks(network.size(), pool);
  forEachChunk(network.size(), atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      const auto edges = network.of(a);
      const auto bondedTo = [&](auto test) {
        return std::any_of(edges.begin(), edges.end(), [&](const BondNetwork::Edge& e) {
          return test(network.element[static_cast<std::size_t>(e.neighbour)]);
        });
      };
      breaks[a] = rule == IntactRule::Oxygen
                      ? bondedTo([](ElementClass e) { return e == ElementClass::Oxygen; })
                      : edges.size() != 3 || bondedTo([](ElementClass e) { return e != ElementClass::Carbon; });
    }
  });
  return breaks;
}

/// The rings of each chunk of start atoms; the bonds of intact rings are marked in `inIntactRing`
/// (one byte per edge of the network). A ring is intact when breaks(a) holds for none of its atoms.
template <class Breaks>
std::vector<std::vector<FoundRing>> searchRings(const BondNetwork& network, const Breaks& breaks,
                                                LargeBuffer<std::uint8_t>& inIntactRing, int threads) {
  std::vector<std::vector<FoundRing>> found(ringSearchChunks(network));
  forEachRing(
      network, threads,
      [&](std::size_t chunk, const RingAtoms& input, const RingAtoms& atoms, const RingEdges& edges) {
        bool intact = true;
        for (std::int32_t a : atoms) intact = intact && !breaks(static_cast<std::size_t>(a));
        found[chunk].push_back({input, atoms[0], intact});
        if (!intact) return;
        // Threads may mark one bond together; they all write the same value.
        for (const BondNetwork::Edge* e : edges)
          std::atomic_ref<std::uint8_t>(inIntactRing[static_cast<std::size_t>(e - network.edges.data())])
              .store(1, std::memory_order_relaxed);
      });
  return found;
}

/// Rings into the report in ascending key, on up to `threads` threads. Each entry's domain holds,
/// for now, the root of its component.
template <class Components>
void placeRings(RingPercolationReport& report, std::vector<std::vector<FoundRing>>& found,
                const Components& components, std::size_t atomCount, int threads, BufferPool* pool) {
  std::size_t total = 0;
  for (const auto& chunk : found) total += chunk.size();
  // first[a + 1] counts the rings whose smallest atom is a, then first[a] is where the next goes.
  LargeBuffer<std::size_t> first(atomCount + 1, pool);
  forEachChunk(atomCount + 1, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    std::fill(first.begin() + static_cast<std::ptrdiff_t>(begin),
              first.begin() + static_cast<std::ptrdiff_t>(end), 0);
  });
  // Taking a slot is a locked instruction only where threads share the counters.
  const bool shared = threads > 1 && found.size() > 1;
  auto take = [&](std::size_t a) {
    return shared ? std::atomic_ref<std::size_t>(first[a]).fetch_add(1, std::memory_order_relaxed)
                  : first[a]++;
  };
  // Rings come in the walk's order and go by input index, at random in a shuffled frame: their
  // counters are asked for some way ahead.
  auto ahead = [&](const std::vector<FoundRing>& rings, std::size_t k, std::size_t offset) {
    if (k + ringsAhead < rings.size())
      __builtin_prefetch(&first[static_cast<std::size_t>(rings[k + ringsAhead].atoms[0]) + offset], 1);
  };
  forEachChunk(found.size(), 1, threads, [&](std::size_t chunk, std::size_t, std::size_t) {
    const std::vector<FoundRing>& rings = found[chunk];
    for (std::size_t k = 0; k < rings.size(); ++k) {
      ahead(rings, k, 1);
      take(static_cast<std::size_t>(rings[k].atoms[0]) + 1);
    }
  });
  runningSums(first.data(), atomCount + 1, threads);
  report.rings.reserve(total);
  adviseHugePages(report.rings.data(), total * sizeof(RingEntry));
  report.rings.resize(total);
  forEachChunk(found.size(), 1, threads, [&](std::size_t chunk, std::size_t, std::size_t) {
    const std::vector<FoundRing>& rings = found[chunk];
    for (std::size_t k = 0; k < rings.size(); ++k) {
      ahead(rings, k, 0);
      const FoundRing& r = rings[k];
      RingEntry& entry = report.rings[take(static_cast<std::size_t>(r.atoms[0]))];
      entry.atoms = r.atoms;
      entry.intact = r.intact;
      entry.domain = r.intact ? components.root(r.start) : -1;
    }
    found[chunk].clear();
    found[chunk].shrink_to_fit();
  });
  // The rings of one smallest atom came from different start atoms and threads: order them by key.
  forEachChunk(atomCount, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      const std::size_t from = a == 0 ? 0 : first[a - 1];
      if (first[a] - from > 1)
        std::sort(report.rings.begin() + static_cast<std::ptrdiff_t>(from),
                  report.rings.begin() + static_cast<std::ptrdiff_t>(first[a]),
                  [](const RingEntry& l, const RingEntry& r) {
                    return canonicalKey(l.atoms) < canonicalKey(r.atoms);
                  });
    }
  });
}

/// Domains numbered by their first ring, with the percolation flags of their components, on up to
/// `threads` threads; returns the number of intact rings. Rings are taken in chunks: a domain's
/// number is the count of first rings before its own, and its list is filled chunk by chunk, each
/// chunk from where the chunks before it left the domain's list.
template <class Components>
std::size_t assignDomains(RingPercolationReport& report, const Components& components, std::size_t atomCount,
                          int threads, BufferPool* pool) {
  std::vector<RingEntry>& rings = report.rings;
  const std::size_t count = rings.size();
  const std::size_t chunks = chunkCount(count, atomsPerChunk);
  auto eachChunk = [&](auto&& work) { forEachChunk(count, atomsPerChunk, threads, work); };
  auto rootOf = [&](std::size_t r) { return static_cast<std::size_t>(rings[r].domain); };

  // Per root: its first ring, then its domain.
  LargeBuffer<std::int32_t> firstRing(atomCount, pool);
  forEachChunk(atomCount, atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    std::fill(firstRing.begin() + static_cast<std::ptrdiff_t>(begin),
              firstRing.begin() + static_cast<std::ptrdiff_t>(end), std::numeric_limits<std::int32_t>::max());
  });
  std::vector<std::size_t> intact(chunks), firsts(chunks + 1);
  eachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      if (rings[r].intact) {
        ++intact[chunk];
        lowerTo(firstRing[rootOf(r)], static_cast<std::int32_t>(r));
      }
  });
  auto isFirst = [&](std::size_t r) {
    return rings[r].intact && firstRing[rootOf(r)] == static_cast<std::int32_t>(r);
  };
  eachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) firsts[chunk + 1] += isFirst(r) ? 1 : 0;
  });
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) firsts[chunk + 1] += firsts[chunk];
  report.domains.resize(firsts[chunks]);
  LargeBuffer<std::int32_t> domainOfRoot(atomCount, pool);
  eachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
    std::size_t domain = firsts[chunk];
    for (std::size_t r = begin; r < end; ++r)
      if (isFirst(r)) {
        domainOfRoot[rootOf(r)] = static_cast<std::int32_t>(domain);
        report.domains[domain++].percolates = components.flags(rings[r].domain);
      }
  });
  firstRing = {};

  // Per chunk, the domains of its intact rings in the order they come, with how many rings each.
  struct Share {
    std::int32_t domain;
    std::int32_t rings;
    std::size_t from = 0;  ///< where the chunk's rings of the domain start in its list
  };
  std::vector<std::vector<Share>> shares(chunks);
  LargeBuffer<std::int32_t> shareOf(count, pool);  // per intact ring, its share in its chunk
  eachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
    // Open addressing from domain to its share; twice the chunk's rings keeps probes short.
    std::vector<std::int32_t> slot(std::bit_ceil(2 * (end - begin)), -1);
    const std::size_t mask = slot.size() - 1;
    std::vector<Share>& chunkShares = shares[chunk];
    for (std::size_t r = begin; r < end; ++r) {
      if (!rings[r].intact) continue;
      const std::int32_t domain = domainOfRoot[rootOf(r)];
      rings[r].domain = domain;
      std::size_t h = static_cast<std::size_t>(domain) & mask;
      while (slot[h] != -1 && chunkShares[static_cast<std::size_t>(slot[h])].domain != domain) h = (h + 1) & mask;
      if (slot[h] == -1) {
        slot[h] = static_cast<std::int32_t>(chunkShares.size());
        chunkShares.push_back({domain, 0});
      }
      shareOf[r] = slot[h];
      ++chunkShares[static_cast<std::size_t>(slot[h])].rings;
    }
  });
  domainOfRoot = {};
  // Each domain's list grows by its shares in chunk order; the sizes come out as the totals.
  std::vector<std::size_t> listSize(report.domains.size());
  for (std::vector<Share>& chunkShares : shares)
    for (Share& share : chunkShares) {
      std::size_t& size = listSize[static_cast<std::size_t>(share.domain)];
      share.from = size;
      size += static_cast<std::size_t>(share.rings);
    }
  forEachChunk(report.domains.size(), atomsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t d = begin; d < end; ++d) report.domains[d].rings.resize(listSize[d]);
  });
  eachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
    std::vector<Share>& chunkShares = shares[chunk];
    for (std::size_t r = begin; r < end; ++r)
      if (rings[r].intact) {
        Share& share = chunkShares[static_cast<std::size_t>(shareOf[r])];
        report.domains[static_cast<std::size_t>(share.domain)].rings[share.from++] = static_cast<std::int32_t>(r);
      }
  });
  std::size_t total = 0;
  for (const std::size_t c : intact) total += c;
  return total;
}

}  // namespace

RingPercolationReport detail::analyzeRingPercolation(const Structure& frame, const AnalysisOptions& options,
                                                     RingPercolationAtoms* atoms, BufferPool* pool,
                                                     const NetworkVisitor& alsoOnNetwork) {
  // The frame ends for the pool once every array below has gone back to it.
  struct SweepAtEnd {
    BufferPool* pool;
    ~SweepAtEnd() {
      if (pool != nullptr) pool->sweep();
    }
  } sweepAtEnd{pool};
  detail::checkAnalysisOptions(options);
  const int threads = options.threads;
  RingPercolationReport report;
  const std::size_t n = frame.atoms.size();
  report.periodic = frame.cell.pbc;
  if (options.chemistry) report.chemistry.emplace();
  if (options.distributions) report.distributions = emptyBondDistributions(options);
  if (n == 0) return report;

  // The distributions read the positions in the network's order, which the search has at hand.
  LargeBuffer<Vec3> positions(pool);
  BondNetwork network = buildBondNetwork(frame, detail::bondRuleOf(options), threads, ListOrder::AsFound, pool,
                                         options.distributions ? &positions : nullptr);
  if (options.distributions) {
    report.distributions = networkDistributions(frame, network, options, positions, pool);
    positions = {};
  }
  if (alsoOnNetwork) alsoOnNetwork(network);
  std::array<std::int64_t, 4> groups{};
  const LargeBuffer<std::int8_t> kind =
      detectGroups(network, nullptr, threads, pool, options.chemistry ? &groups : nullptr);
  report.sp2Fraction = freeCarbonFraction(network, kind, threads);
  if (atoms) atoms->groupKind = kindsByInput(network, kind);
  if (options.chemistry)
    report.chemistry = detail::takeCensus(network, kind, groups, pool,
                                          atoms ? &atoms->coordination : nullptr, atoms ? &atoms->fragment : nullptr);

  LargeBuffer<std::uint8_t> inIntactRing(network.edges.size(), 0, pool);
  std::vector<std::vector<FoundRing>> found;
  if (options.intactRule == IntactRule::Groups) {
    found = searchRings(network, [&](std::size_t a) { return kind[a] != -1; }, inIntactRing, threads);
  } else {
    const LargeBuffer<std::uint8_t> breaks = ringBreakers(network, options.intactRule, threads, pool);
    found = searchRings(network, [&](std::size_t a) { return breaks[a] != 0; }, inIntactRing, threads);
  }

  // Domains: atoms joined by the bonds of intact rings.
  std::size_t intact = 0;
  withImageComponents(network, threads, pool, [&](auto& components) {
    joinEdges(components, network, threads, [&](std::size_t, std::size_t k) { return inIntactRing[k] != 0; });
    inIntactRing = {};
    network = {};
    placeRings(report, found, components, n, threads, pool);
    intact = assignDomains(report, components, n, threads, pool);
  });
  if (!report.rings.empty())
    report.intactFraction = static_cast<double>(intact) / static_cast<double>(report.rings.size());

  for (std::size_t d = 0; d < report.domains.size(); ++d) {
    if (report.largestDomain == -1 ||
        report.domains[static_cast<std::size_t>(report.largestDomain)].rings.size() <
            report.domains[d].rings.size())
      report.largestDomain = static_cast<std::int32_t>(d);
    for (int k = 0; k < 3; ++k)
      if (report.domains[d].percolates[static_cast<std::size_t>(k)])
        report.percolates[static_cast<std::size_t>(k)] = true;
  }
  return report;
}

}  // namespace tarvelo::core
