#include "tarvelo/analysis/ring_statistics.hpp"

#include "tarvelo/analysis/carbon_rings.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/format_guess.hpp"

#include "analysis/fixtures.hpp"
#include "error_of.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace tarvelo::test {
namespace {

using core::CarbonGraph;
using core::LatticeShift;
using core::RingStatistics;
using core::Structure;
using core::Vec3;

// ---- The reference: the definition, by brute force --------------------------------------------

using Image = std::tuple<std::int32_t, std::int64_t, std::int64_t, std::int64_t>;

Image imageOf(std::int32_t atom, const LatticeShift& s) { return {atom, s.na, s.nb, s.nc}; }

Image moved(const Image& image, const core::CarbonEdge& e) {
  return {e.neighbour, std::get<1>(image) + e.shift.na, std::get<2>(image) + e.shift.nb,
          std::get<3>(image) + e.shift.nc};
}

/// Whether the images are joined by fewer than `bonds` bonds of the periodic network.
bool closerThan(const CarbonGraph& graph, const Image& from, const Image& to, int bonds) {
  std::set<Image> seen{from};
  std::vector<Image> level{from};
  for (int d = 1; d < bonds; ++d) {
    std::vector<Image> next;
    for (const Image& image : level)
      for (const core::CarbonEdge& e : graph[static_cast<std::size_t>(std::get<0>(image))]) {
        const Image m = moved(image, e);
        if (m == to) return true;
        if (seen.insert(m).second) next.push_back(m);
      }
    level = std::move(next);
  }
  return false;
}

/// Every way to write the cycle (each start, both directions), the images moved so that the first
/// sits at shift zero; the smallest identifies the ring whatever translated copy was met.
std::vector<Image> canonicalCycle(const std::vector<Image>& cycle) {
  const std::size_t n = cycle.size();
  std::vector<Image> best;
  for (std::size_t from = 0; from < n; ++from)
    for (const int step : {1, -1}) {
      std::vector<Image> written;
      const Image& o = cycle[from];
      for (std::size_t k = 0; k < n; ++k) {
        const Image& c = cycle[(from + n + static_cast<std::size_t>(step) * k) % n];
        written.emplace_back(std::get<0>(c), std::get<1>(c) - std::get<1>(o), std::get<2>(c) - std::get<2>(o),
                             std::get<3>(c) - std::get<3>(o));
      }
      // Atoms first, then shifts, as the library orders rings of one atom list.
      auto atomsOf = [](const std::vector<Image>& w) {
        std::vector<std::int32_t> atoms;
        for (const Image& i : w) atoms.push_back(std::get<0>(i));
        return atoms;
      };
      if (best.empty() || std::pair(atomsOf(written), written) < std::pair(atomsOf(best), best)) best = written;
    }
  return best;
}

/// Every simple cycle of the periodic network with zero net translation, up to maxSize atoms, kept
/// when for every pair of its atoms the shorter way round is a shortest path; ordered as the
/// library orders its rings (by size, then atom list, then shifts).
std::vector<std::vector<std::int32_t>> referenceRings(const CarbonGraph& graph, int maxSize) {
  std::set<std::vector<Image>> cycles;
  std::vector<Image> path;
  auto walk = [&](auto&& self) -> void {
    for (const core::CarbonEdge& e : graph[static_cast<std::size_t>(std::get<0>(path.back()))]) {
      const Image next = moved(path.back(), e);
      if (next == path.front()) {
        if (path.size() >= 3) cycles.insert(canonicalCycle(path));
        continue;
      }
      if (static_cast<int>(path.size()) == maxSize || std::find(path.begin(), path.end(), next) != path.end())
        continue;
      path.push_back(next);
      self(self);
      path.pop_back();
    }
  };
  for (std::size_t a = 0; a < graph.size(); ++a) {
    path = {imageOf(static_cast<std::int32_t>(a), {})};
    walk(walk);
  }
  std::vector<std::pair<std::pair<std::size_t, std::vector<std::int32_t>>, std::vector<Image>>> rings;
  for (const std::vector<Image>& cycle : cycles) {
    const std::size_t n = cycle.size();
    bool shortest = true;
    for (std::size_t i = 0; i < n && shortest; ++i)
      for (std::size_t j = i + 1; j < n && shortest; ++j)
        shortest = !closerThan(graph, cycle[i], cycle[j], static_cast<int>(std::min(j - i, n - (j - i))));
    if (!shortest) continue;
    std::vector<std::int32_t> atoms;
    for (const Image& i : cycle) atoms.push_back(std::get<0>(i));
    rings.push_back({{n, atoms}, cycle});
  }
  std::sort(rings.begin(), rings.end());
  std::vector<std::vector<std::int32_t>> out;
  for (const auto& r : rings) out.push_back(r.first.second);
  return out;
}

std::vector<std::vector<std::int32_t>> ringsOf(const RingStatistics& stats) {
  std::vector<std::vector<std::int32_t>> rings;
  for (std::size_t r = 0; r < stats.ringCount(); ++r) {
    const auto ring = stats.ring(r);
    rings.emplace_back(ring.begin(), ring.end());
  }
  return rings;
}

/// The counts and per-atom counts the rings imply, and the rings themselves, against the reference.
void expectMatchesReference(const RingStatistics& stats, const CarbonGraph& graph, int maxSize) {
  const auto expected = referenceRings(graph, maxSize);
  ASSERT_EQ(ringsOf(stats), expected);
  const auto width = static_cast<std::size_t>(maxSize - 2);
  std::vector<std::int64_t> counts(width, 0);
  // Sizes without rings have no per-atom column.
  std::vector<std::vector<std::int32_t>> perAtom(width);
  for (const auto& ring : expected) {
    ++counts[ring.size() - 3];
    auto& column = perAtom[ring.size() - 3];
    column.resize(graph.size(), 0);
    for (const std::int32_t a : ring) ++column[static_cast<std::size_t>(a)];
  }
  EXPECT_EQ(stats.maxSize, maxSize);
  EXPECT_EQ(stats.counts, counts);
  EXPECT_EQ(stats.atomRingCounts, perAtom);
}

// ---- Frames and graphs --------------------------------------------------------------------------

/// The 4 × 3 rectangular periodic sheet with the vertical bond of cell (1, 1) turned by 90° about
/// its middle: two hexagons become pentagons and two heptagons.
Structure stoneWalesSheet() {
  Structure s = rectangularGraphene(4, 3, {true, true, false});
  const int top = (1 * 3 + 1) * 4 + 1, bottom = top + 1;
  const Vec3 middle = 0.5 * (s.atoms[top].position + s.atoms[bottom].position);
  s.atoms[top].position = middle + Vec3{bondLength / 2, 0, 0};
  s.atoms[bottom].position = middle - Vec3{bondLength / 2, 0, 0};
  return s;
}

/// Carbons in a row along x, periodic along x only: the cycle around the cell is no ring.
Structure periodicChain(int carbons) {
  Structure s;
  for (int k = 0; k < carbons; ++k) s.addAtom({6, {1.4 * k, 0, 0}});
  s.cell.a = {1.4 * carbons, 0, 0};
  s.cell.b = {0, 20, 0};
  s.cell.c = {0, 0, 20};
  s.cell.pbc = {true, false, false};
  return s;
}

void bond(CarbonGraph& g, std::int32_t i, std::int32_t j, LatticeShift shift = {}) {
  g[static_cast<std::size_t>(i)].push_back({j, shift});
  g[static_cast<std::size_t>(j)].push_back({i, -shift});
}

CarbonGraph cycleGraph(const std::vector<std::int32_t>& atoms, std::size_t size) {
  CarbonGraph g(size);
  for (std::size_t k = 0; k < atoms.size(); ++k) bond(g, atoms[k], atoms[(k + 1) % atoms.size()]);
  return g;
}

/// Azulene's skeleton: a pentagon fused to a heptagon; the 10-cycle round both is no ring.
CarbonGraph azulene() {
  CarbonGraph g = cycleGraph({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10);
  bond(g, 0, 6);  // the shared bond: 0-1-...-6 is the heptagon, 6-7-8-9-0 the pentagon
  return g;
}

/// A random periodic network with some triangles and squares: atoms get two to four bonds to
/// random others, a third of them to a neighbouring cell.
CarbonGraph randomNetwork(std::size_t atoms, unsigned seed) {
  std::mt19937 random(seed);
  CarbonGraph g(atoms);
  std::set<std::tuple<std::int32_t, std::int32_t, std::int64_t, std::int64_t>> bonds;
  auto add = [&](std::int32_t i, std::int32_t j, LatticeShift s) {
    if (i == j && core::isZero(s)) return;
    if (i > j || (i == j && std::pair(s.na, s.nb) < std::pair(-s.na, -s.nb))) {
      std::swap(i, j);
      s = -s;
    }
    if (!bonds.insert({i, j, s.na, s.nb}).second || g[static_cast<std::size_t>(i)].size() >= 4 ||
        g[static_cast<std::size_t>(j)].size() >= 4)
      return;
    bond(g, i, j, s);
  };
  std::uniform_int_distribution<std::int32_t> atom(0, static_cast<std::int32_t>(atoms) - 1);
  std::uniform_int_distribution<std::int64_t> shift(-1, 1);
  auto randomShift = [&]() {
    return random() % 3 == 0 ? LatticeShift{shift(random), shift(random), 0} : LatticeShift{};
  };
  for (std::size_t k = 0; k + 2 < atoms; k += 7) {  // a triangle and a square now and then
    add(static_cast<std::int32_t>(k), static_cast<std::int32_t>(k + 1), {});
    add(static_cast<std::int32_t>(k + 1), static_cast<std::int32_t>(k + 2), {});
    add(static_cast<std::int32_t>(k + 2), static_cast<std::int32_t>(k), {});
  }
  for (std::size_t k = 3; k + 3 < atoms; k += 9) {
    for (std::size_t j = 0; j < 4; ++j)
      add(static_cast<std::int32_t>(k + j), static_cast<std::int32_t>(k + (j + 1) % 4), {});
  }
  for (std::size_t a = 0; a < atoms; ++a)
    while (g[a].size() < 2 + random() % 2) {
      const std::size_t before = bonds.size();
      add(static_cast<std::int32_t>(a), atom(random), randomShift());
      if (bonds.size() == before && random() % 8 == 0) break;
    }
  return g;
}

// ---- Tests --------------------------------------------------------------------------------------

TEST(RingStatistics, FramesAgreeWithTheDefinition) {
  struct Case {
    const char* name;
    Structure frame;
    int maxSize;
  };
  Structure naphthaleneWithHydrogens = naphthalene();
  addRimHydrogens(naphthaleneWithHydrogens);
  const Case cases[] = {
      {"benzene", benzene(), 12},
      {"naphthalene with hydrogens", naphthaleneWithHydrogens, 12},
      {"coronene", coronene(), 12},
      {"Stone-Wales sheet", stoneWalesSheet(), 12},
      {"rectangular cell just holding its hexagons", rectangularGraphene(1, 1, {true, true, false}), 12},
      {"rectangular 2 x 1", rectangularGraphene(2, 1, {true, true, false}), 12},
      {"primitive cell smaller than a hexagon", primitiveGraphene(1, 1, {true, true, false}), 12},
      {"primitive 3 x 2", primitiveGraphene(3, 2, {true, true, true}), 12},
      {"rectangular 3 x 1: a six-bond cycle around the cell", rectangularGraphene(3, 1, {true, true, false}), 8},
      {"chain around a cell of five", periodicChain(5), 12},
      {"odd largest size", stoneWalesSheet(), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarbonGraph graph = core::buildCarbonGraph(c.frame);
    const RingStatistics stats = core::findShortestPathRings(c.frame, c.maxSize);
    expectMatchesReference(stats, graph, c.maxSize);
    // The frame's own bond lists (internal numbering) and the public graph give the same result.
    const RingStatistics fromGraph = core::findShortestPathRings(graph, c.maxSize);
    EXPECT_EQ(ringsOf(fromGraph), ringsOf(stats));
    EXPECT_EQ(fromGraph.atomRingCounts, stats.atomRingCounts);
  }
}

TEST(RingStatistics, GraphsAgreeWithTheDefinition) {
  struct Case {
    std::string name;
    CarbonGraph graph;
    int maxSize;
  };
  std::vector<Case> cases{{"azulene", azulene(), 12},
                          {"triangle", cycleGraph({0, 1, 2}, 3), 3},
                          {"square with a bond to its own image", cycleGraph({0, 1, 2, 3}, 4), 12}};
  bond(cases.back().graph, 0, 0, {1, 0, 0});
  // Two images of one atom in a ring: 0 and its image across a, joined through 1 and 2 both ways.
  CarbonGraph twoImages(3);
  bond(twoImages, 0, 1);
  bond(twoImages, 1, 0, {1, 0, 0});
  bond(twoImages, 0, 2);
  bond(twoImages, 2, 0, {1, 0, 0});
  cases.push_back({"two images of one atom", twoImages, 8});
  for (unsigned seed = 1; seed <= 12; ++seed)
    cases.push_back({"random network " + std::to_string(seed), randomNetwork(18 + seed, seed), 9});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectMatchesReference(core::findShortestPathRings(c.graph, c.maxSize), c.graph, c.maxSize);
  }
}

TEST(RingStatistics, KnownRingSizes) {
  struct Case {
    const char* name;
    RingStatistics stats;
    std::map<int, std::int64_t> counts;  ///< every other size up to 12: none
  };
  const Structure sheet = rectangularGraphene(6, 4, {true, true, false});
  const Case cases[] = {
      {"graphene", core::findShortestPathRings(sheet), {{6, 48}}},
      {"Stone-Wales sheet", core::findShortestPathRings(stoneWalesSheet()), {{5, 2}, {6, 20}, {7, 2}}},
      {"naphthalene: its 10-cycle is no ring", core::findShortestPathRings(naphthalene()), {{6, 2}}},
      {"azulene", core::findShortestPathRings(azulene()), {{5, 1}, {7, 1}}},
      {"wrapping cycle of five", core::findShortestPathRings(periodicChain(5)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int size = 3; size <= 12; ++size) {
      const auto it = c.counts.find(size);
      EXPECT_EQ(c.stats.counts[static_cast<std::size_t>(size - 3)], it == c.counts.end() ? 0 : it->second)
          << "size " << size;
    }
  }
  // In perfect graphene every carbon is in three hexagons, also when a ring holds several images
  // of it.
  for (const Structure& s : {sheet, primitiveGraphene(1, 1, {true, true, false})}) {
    const RingStatistics stats = core::findShortestPathRings(s);
    for (std::size_t a = 0; a < s.atoms.size(); ++a)
      for (int size = 3; size <= 12; ++size) EXPECT_EQ(stats.ringsOfAtom(a, size), size == 6 ? 3 : 0);
  }
}

TEST(RingStatistics, SixRingsAgreeWithThePercolationAnalysisOnTheExamples) {
  for (const char* name : {"graphene-oxide-sheet.extxyz", "POSCAR", "XDATCAR"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TARVELO_EXAMPLES_DIR) + "/" + name;
    auto frames = core::detail::openNativeFrames(path, core::detail::nativeFormat(path, ""), {});
    Structure frame;
    int seen = 0;
    while (frames->next(frame) && seen++ < 3) {
      const RingStatistics stats = core::findShortestPathRings(frame);
      EXPECT_EQ(stats.counts[3], static_cast<std::int64_t>(core::analyzeRingPercolation(frame).rings.size()));
    }
    EXPECT_GT(seen, 0);
  }
}

TEST(RingStatistics, ThreadCountDoesNotChangeTheResult) {
  Structure s = rectangularGraphene(40, 30, {true, true, false});
  // Shuffle the input so that rings come from many chunks in no particular order.
  std::mt19937 random(3);
  std::shuffle(s.atoms.begin(), s.atoms.end(), random);
  const RingStatistics one = core::findShortestPathRings(s, 12, {1});
  const RingStatistics two = core::findShortestPathRings(s, 12, {2});
  EXPECT_EQ(ringsOf(one), ringsOf(two));
  EXPECT_EQ(one.atomRingCounts, two.atomRingCounts);
  EXPECT_EQ(one.counts[3], 2400);
}

TEST(RingStatistics, RefusesBadRequestsAndDenseNetworks) {
  const Structure sheet = rectangularGraphene(2, 2, {true, true, false});
  EXPECT_EQ(errorOf([&] { core::findShortestPathRings(sheet, 2); }),
            "The largest ring size must be between 3 and 24, not 2.");
  EXPECT_EQ(errorOf([&] { core::findShortestPathRings(sheet, 25); }),
            "The largest ring size must be between 3 and 24, not 25.");
  EXPECT_EQ(errorOf([&] { core::findShortestPathRings(sheet, 12, {0}); }),
            "The analysis needs at least one thread, not 0.");
  // Carbons 1 Å apart on a periodic cubic grid: 26 bonds each.
  Structure dense;
  const int side = 8;
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y)
      for (int z = 0; z < side; ++z) dense.addAtom({6, {1.0 * x, 1.0 * y, 1.0 * z}});
  dense.cell = {{1.0 * side, 0, 0}, {0, 1.0 * side, 0}, {0, 0, 1.0 * side}, {true, true, true}};
  const std::string error = errorOf([&] { core::findShortestPathRings(dense, 12); });
  EXPECT_EQ(error.rfind("The carbon network is too densely bonded to list its rings up to size 12 (over ", 0), 0u)
      << error;
}

TEST(RingStatistics, EmptyFrame) {
  const RingStatistics stats = core::findShortestPathRings(Structure{}, 8);
  EXPECT_EQ(stats.counts, std::vector<std::int64_t>(6, 0));
  EXPECT_EQ(stats.ringCount(), 0u);
  EXPECT_EQ(stats.atomRingCounts.size(), 6u);
  EXPECT_EQ(stats.ringsOfAtom(0, 5), 0);
}

}  // namespace
}  // namespace tarvelo::test
