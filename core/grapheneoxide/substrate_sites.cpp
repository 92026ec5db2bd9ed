/*
 * Builds the carbon substrate, either a hexagonal flake round the origin or a periodic sheet, and
 * works out which atoms are bonded, near each other or on the edge. buildSubstrateSites checks the
 * options, places the atoms and, for a sheet, sets the cell; fillSiteData then derives the site
 * lists from those positions through a grid of bins. buildSubstrate takes that result, caps flake
 * edges with hydrogen on request and boxes the flake last. Atom order is fixed throughout, because
 * the site data refer to atoms by index.
 */
#include "tarvelo/grapheneoxide/substrate_sites.hpp"

#include "tarvelo/grapheneoxide/nanoflake_series.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvelo::core {
namespace {

// cos and sin of 30°, 90°, ... 330° as the C library gives them for φ·π/180, written out so that
// the flake vertices do not depend on the mathematics library of the machine.
constexpr std::array<double, 6> vertexCos{0.8660254037844387,  6.123233995736766e-17,   -0.8660254037844387,
                                          -0.8660254037844386, -1.8369701987210297e-16, 0.8660254037844384};
constexpr std::array<double, 6> vertexSin{0.49999999999999994, 1.0,  0.49999999999999994,
                                          -0.5000000000000001, -1.0, -0.5000000000000004};

constexpr double basisY1 = 0.7101408311032397;      // half a bond length
constexpr double basisY3 = 2.8405633244129587;      // two bond lengths
constexpr double rectangularB = 4.260844986619438;  // three bond lengths

// Has to match the number of basis atoms that buildSubstrateSites places per cell, since the
// carbon limit and the reserved size rest on it.
std::int32_t sheetBasisSize(const GrapheneOxideOptions& options) { return options.rectangularCell ? 4 : 2; }

// Collects the corners of all hexagons within m - 1 steps of the central one, keeping each shared
// corner once. For m = 2, seven hexagons have 42 corners, of which 24 are distinct. The caller
// must pass a clamped m.
std::vector<Vec3> nanoflakePoints(std::int32_t m) {
  std::vector<Vec3> points;
  points.reserve(static_cast<std::size_t>(6 * m * m));
  for (std::int32_t k = 1 - m; k <= m - 1; ++k) {
    for (std::int32_t i = 1 - m; i <= m - 1; ++i) {
      // Cuts the parallelogram of i and k down to a hexagon: for m = 2 it drops (1, 1) and (-1,
      // -1) and leaves seven centres.
      if (std::abs(i + k) > m - 1) continue;
      const double cx = i * 1.23 + k * graphene::latticeConstant;
      const double cy = i * graphene::halfHeight + k * 0.0;
      for (std::size_t v = 0; v < 6; ++v) {
        const Vec3 vertex{cx + graphene::bondLength * vertexCos[v], cy + graphene::bondLength * vertexSin[v],
                          0.0};
        // Copies of a corner reached from different hexagons can differ in their last bits, so
        // they are matched within a tolerance far below the bond length. The first copy found is
        // kept, which makes the loop order decide the exact coordinates.
        const bool seen = std::any_of(points.begin(), points.end(), [&](const Vec3& p) {
          return std::abs(p.x - vertex.x) < graphene::vertexTolerance &&
                 std::abs(p.y - vertex.y) < graphene::vertexTolerance;
        });
        if (!seen) points.push_back(vertex);
      }
    }
  }
  // Orders atoms by row, then along the row. Rounding to thousandths keeps atoms of one row
  // together even if their y values differ by rounding error.
  const auto key = [](const Vec3& p) {
    return std::pair{std::llround(1000.0 * p.y), std::llround(1000.0 * p.x)};
  };
  std::sort(points.begin(), points.end(), [&](const Vec3& a, const Vec3& b) { return key(a) < key(b); });
  return points;
}

// Bins the in-plane positions so that two atoms closer than the near cut-off always sit in the
// same or adjacent bins (periodically adjacent for a sheet); bins at least as wide as the cut-off
// across each direction guarantee that.
struct InPlaneBins {
  std::int64_t countA = 1;
  std::int64_t countB = 1;
  bool periodic = false;
  std::vector<std::int64_t> binOf;  // per atom
  // The atoms of bin b occupy positions start[b] up to, but not including, start[b + 1] of the
  // atoms list; an empty bin has two equal bounds.
  std::vector<std::int64_t> start;  // per bin + 1, into atoms
  std::vector<std::int32_t> atoms;  // grouped by bin, ascending within a bin

  std::int64_t index(std::int64_t a, std::int64_t b) const { return a * countB + b; }
};

// Rounding the count down makes the bins wider, never narrower, than binWidth: a width of 12 with
// bins of 5.2 gives 2 bins of 6.
std::int64_t binCount(double width, double binWidth) {
  if (!(width > binWidth)) return 1;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(width / binWidth)));
}

InPlaneBins binAtoms(const Structure& structure, bool periodic) {
  const auto& atoms = structure.atoms;
  const std::size_t n = atoms.size();
  // The small surplus keeps rounding in the bin coordinates from parting two atoms just inside the
  // cut-off by more than one bin.
  const double binWidth = graphene::nearCutoff * (1.0 + 1e-6);
  InPlaneBins bins;
  bins.periodic = periodic;
  std::vector<std::pair<double, double>> coordinates(n);  // bin coordinates in units of bins
  if (periodic) {
    const Cell& cell = structure.cell;
    const double lengthA = cell.a.x;
    const double lengthB = std::hypot(cell.b.x, cell.b.y);
    // The width that counts is the distance between the two cell sides parallel to b, not the
    // length of a. For ten primitive repeats along a it is 24.6 * 0.866 = 21.3, which gives 4
    // bins.
    bins.countA = binCount(lengthA * cell.b.y / lengthB, binWidth);
    bins.countB = binCount(cell.b.y, binWidth);
    for (std::size_t i = 0; i < n; ++i) {
      const double fb = atoms[i].position.y / cell.b.y;
      const double fa = (atoms[i].position.x - fb * cell.b.x) / lengthA;
      // Subtracting the floor wraps each fraction into the cell, so atoms outside it land in the
      // bin of their periodic image.
      coordinates[i] = {(fa - std::floor(fa)) * static_cast<double>(bins.countA),
                        (fb - std::floor(fb)) * static_cast<double>(bins.countB)};
    }
  } else if (n > 0) {
    double minX = atoms[0].position.x, maxX = minX, minY = atoms[0].position.y, maxY = minY;
    for (const Atom& atom : atoms) {
      minX = std::min(minX, atom.position.x);
      maxX = std::max(maxX, atom.position.x);
      minY = std::min(minY, atom.position.y);
      maxY = std::max(maxY, atom.position.y);
    }
    // The extra bin takes the atom at the maximum, and gives one bin when all atoms share a
    // coordinate.
    bins.countA = static_cast<std::int64_t>(std::floor((maxX - minX) / binWidth)) + 1;
    bins.countB = static_cast<std::int64_t>(std::floor((maxY - minY) / binWidth)) + 1;
    for (std::size_t i = 0; i < n; ++i) {
      coordinates[i] = {(atoms[i].position.x - minX) / binWidth, (atoms[i].position.y - minY) / binWidth};
    }
  }
  const std::int64_t total = bins.countA * bins.countB;
  bins.binOf.resize(n);
  bins.start.assign(static_cast<std::size_t>(total + 1), 0);
  for (std::size_t i = 0; i < n; ++i) {
    // A tiny negative fraction can wrap to exactly 1.0 and so yield a coordinate equal to count;
    // clamping puts it in the last bin.
    const auto clampBin = [](double c, std::int64_t count) {
      return std::clamp<std::int64_t>(static_cast<std::int64_t>(c), 0, count - 1);
    };
    bins.binOf[i] =
        bins.index(clampBin(coordinates[i].first, bins.countA), clampBin(coordinates[i].second, bins.countB));
    // Counts go one slot ahead, so that the running sum below turns them into start offsets: bins
    // with 2, 0 and 3 atoms end as 0, 2, 2, 5.
    ++bins.start[static_cast<std::size_t>(bins.binOf[i] + 1)];
  }
  for (std::int64_t b = 0; b < total; ++b)
    bins.start[static_cast<std::size_t>(b + 1)] += bins.start[static_cast<std::size_t>(b)];
  bins.atoms.resize(n);
  // Holds the next free slot of each bin. Visiting atoms by rising index leaves every bin
  // ascending, which the upper_bound search in fillSiteData relies on.
  std::vector<std::int64_t> fill(bins.start.begin(), bins.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    bins.atoms[static_cast<std::size_t>(fill[static_cast<std::size_t>(bins.binOf[i])]++)] =
        static_cast<std::int32_t>(i);
  }
  return bins;
}

// Fills per-atom lists from pairs sorted by (first, second) so that every list comes out
// ascending, as a loop over all pairs i < j would append them.
std::vector<std::vector<std::int32_t>> listsFromPairs(const std::vector<AtomPair>& pairs, std::size_t n) {
  std::vector<std::uint32_t> degree(n, 0);
  for (const AtomPair& p : pairs) {
    ++degree[static_cast<std::size_t>(p.first)];
    ++degree[static_cast<std::size_t>(p.second)];
  }
  std::vector<std::vector<std::int32_t>> lists(n);
  for (std::size_t i = 0; i < n; ++i) lists[i].reserve(degree[i]);
  // The pairs naming an atom second have a smaller first atom and so come before those naming it
  // first. From (0,2), (1,2), (2,3), atom 2 gets 0, 1, 3.
  for (const AtomPair& p : pairs) {
    lists[static_cast<std::size_t>(p.first)].push_back(p.second);
    lists[static_cast<std::size_t>(p.second)].push_back(p.first);
  }
  return lists;
}

// Needs the final atoms, periodicSheet and, for a sheet, the cell to be in place. The steps build
// on each other: pairs give the bonded lists, those give the edge flags, and the flags select the
// basal bonds.
void fillSiteData(SubstrateSites& sites) {
  const Structure& structure = sites.structure;
  const auto& atoms = structure.atoms;
  const std::size_t n = atoms.size();
  const bool periodic = sites.periodicSheet;
  const InPlaneBins bins = binAtoms(structure, periodic);

  std::vector<AtomPair> bondPairs;
  std::vector<AtomPair> nearPairs;
  bondPairs.reserve(n * 3 / 2 + 1);
  // An atom inside a wide sheet has 36 others within 5.2 Å, and each pair is stored once, hence 18
  // per atom. This is only a reservation; the vector can still grow.
  nearPairs.reserve(n * 18);
  std::vector<std::int32_t> candidates;
  std::vector<std::int64_t> neighbourBins;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t home = bins.binOf[i];
    const std::int64_t homeA = home / bins.countB;
    const std::int64_t homeB = home % bins.countB;
    neighbourBins.clear();
    for (std::int64_t da = -1; da <= 1; ++da) {
      for (std::int64_t db = -1; db <= 1; ++db) {
        std::int64_t a = homeA + da;
        std::int64_t b = homeB + db;
        if (periodic) {
          // The remainder of a negative number is negative in C++, so the count is added before
          // the second one: -1 with 4 bins becomes 3.
          a = (a % bins.countA + bins.countA) % bins.countA;
          b = (b % bins.countB + bins.countB) % bins.countB;
        } else if (a < 0 || b < 0 || a >= bins.countA || b >= bins.countB) {
          continue;
        }
        neighbourBins.push_back(bins.index(a, b));
      }
    }
    // With fewer than three periodic bins in a direction, several offsets wrap to the same bin.
    // Without removing repeats, the same pair would be listed more than once.
    std::sort(neighbourBins.begin(), neighbourBins.end());
    neighbourBins.erase(std::unique(neighbourBins.begin(), neighbourBins.end()), neighbourBins.end());

    candidates.clear();
    for (const std::int64_t bin : neighbourBins) {
      const auto first = bins.atoms.begin() + bins.start[static_cast<std::size_t>(bin)];
      const auto last = bins.atoms.begin() + bins.start[static_cast<std::size_t>(bin + 1)];
      // Atoms within a bin ascend, so only the tail above i matters.
      for (auto it = std::upper_bound(first, last, static_cast<std::int32_t>(i)); it != last; ++it) {
        candidates.push_back(*it);
      }
    }
    // The candidates come from several bins, so they are sorted again to give bondPairs and
    // nearPairs the (first, second) order that listsFromPairs needs.
    std::sort(candidates.begin(), candidates.end());

    const Vec3& pi = atoms[i].position;
    for (const std::int32_t j : candidates) {
      const Vec3& pj = atoms[static_cast<std::size_t>(j)].position;
      Vec3 d{pj.x - pi.x, pj.y - pi.y, 0.0};
      if (periodic) d = inPlaneMinimumImage(d, structure.cell);
      const double r = std::sqrt(d.x * d.x + d.y * d.y);
      const AtomPair pair{static_cast<std::int32_t>(i), j};
      // The bond cut-off lies between the bond length of 1.42 Å and the next distance in the
      // lattice, 2.46 Å, so only direct neighbours pass.
      if (r < graphene::bondCutoff) bondPairs.push_back(pair);
      if (r < graphene::nearCutoff) nearPairs.push_back(pair);
    }
  }
  sites.bonded = listsFromPairs(bondPairs, n);
  nearPairs.shrink_to_fit();
  sites.nearby = listsFromPairs(nearPairs, n);
  nearPairs = {};

  sites.isEdge.assign(n, 0);
  sites.edgeNormal.assign(n, Vec3{});
  // A sheet has no border, so its flags and normals stay zero.
  if (!periodic) {
    for (std::size_t i = 0; i < n; ++i) {
      // An interior carbon has three bonds. In the smallest flake every carbon has two, so all six
      // are edge atoms and basalBonds stays empty.
      if (sites.bonded[i].size() > 2) continue;
      sites.isEdge[i] = 1;
      const Vec3& p = atoms[i].position;
      double sx = 0.0;
      double sy = 0.0;
      for (const std::int32_t neighbour : sites.bonded[i]) {
        const Vec3& q = atoms[static_cast<std::size_t>(neighbour)].position;
        const double dx = p.x - q.x;
        const double dy = p.y - q.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0.0) continue;
        // Adds unit vectors pointing from each neighbour to the atom; with two bonds at 120° their
        // sum points away from both, out of the flake.
        sx += dx / length;
        sy += dy / length;
      }
      // Without bonds, or with bonds that cancel out, the direction from the origin serves as
      // outward. That holds only while the flake is still centred there, so this has to run before
      // centreInVacuumBox.
      if (sites.bonded[i].empty() || std::sqrt(sx * sx + sy * sy) < 1e-6) {
        sx = p.x;
        sy = p.y;
      }
      const double length = std::sqrt(sx * sx + sy * sy);
      // An atom exactly at the origin has no direction and keeps the zero vector.
      if (length > 0.0) sites.edgeNormal[i] = Vec3{sx / length, sy / length, 0.0};
    }
  }
  sites.edgeCount =
      static_cast<std::int32_t>(std::count(sites.isEdge.begin(), sites.isEdge.end(), std::uint8_t{1}));
  sites.basalCount = static_cast<std::int32_t>(n) - sites.edgeCount;
  for (const AtomPair& bond : bondPairs) {
    if (sites.isEdge[static_cast<std::size_t>(bond.first)] == 0 &&
        sites.isEdge[static_cast<std::size_t>(bond.second)] == 0) {
      sites.basalBonds.push_back(bond);
    }
  }
}

// In printf's %g style, with as many significant digits as it takes to tell the value apart from
// every other double, so that 1000000.1 is written 1.0000001e+06 and not 1e+06.
std::string formatNumber(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
  // to_chars writes no terminating null, so the end of the text comes from result.ptr.
  return std::string(text, result.ptr);
}

}  // namespace

double effectiveVacuum(double vacuum) {
  // Tested first because std::max would pass NaN through and the limit check below would then
  // throw.
  if (std::isnan(vacuum)) return 1.0;
  const double v = std::max(vacuum, 1.0);
  if (!(v <= graphene::maxVacuum)) {
    throw std::runtime_error("The vacuum margin of " + formatNumber(vacuum) +
                             " Å exceeds the largest margin of " + formatNumber(graphene::maxVacuum) +
                             " Å that keeps atom positions precise.");
  }
  return v;
}

std::int64_t substrateCarbonCount(const GrapheneOxideOptions& options) {
  if (options.nanoflake) return flakeCarbonCount(options.flakeIndex);
  const std::int64_t repeatsA = std::max(options.repeatsA, 1);
  const std::int64_t repeatsB = std::max(options.repeatsB, 1);
  const std::int64_t basis = sheetBasisSize(options);
  // Dividing the limit avoids a product that could overflow. Rectangular cells with repeatsB =
  // 2048 allow 16777216 / 4 / 2048 = 2048 repeats along a; a repeatsB beyond the limit makes the
  // quotient 0, which refuses any repeatsA.
  if (repeatsA > graphene::maxSheetCarbons / basis / repeatsB) {
    throw std::runtime_error(
        "A periodic sheet of " + std::to_string(repeatsA) + " by " + std::to_string(repeatsB) + " " +
        (options.rectangularCell ? "rectangular" : "primitive") + " cells exceeds the limit of " +
        std::to_string(graphene::maxSheetCarbons) + " carbons that the builder can hold in memory.");
  }
  return repeatsA * repeatsB * basis;
}

SubstrateSites buildSubstrateSites(const GrapheneOxideOptions& options) {
  // Both checks run before any atom storage is reserved, so a refused request costs no memory. For
  // a flake, v is used here only for its limit check.
  const double v = effectiveVacuum(options.vacuum);
  const std::int64_t carbons = substrateCarbonCount(options);
  SubstrateSites sites;
  Structure& structure = sites.structure;
  structure.atoms.reserve(static_cast<std::size_t>(carbons));
  if (options.nanoflake) {
    for (const Vec3& point : nanoflakePoints(clampFlakeIndex(options.flakeIndex))) {
      structure.addAtom(Atom{6, {point.x, point.y, 0.0}});
    }
  } else {
    sites.periodicSheet = true;
    const std::int32_t repeatsA = std::max(options.repeatsA, 1);
    const std::int32_t repeatsB = std::max(options.repeatsB, 1);
    const Vec3 a1{graphene::latticeConstant, 0.0, 0.0};
    const Vec3 a2 =
        options.rectangularCell ? Vec3{0.0, rectangularB, 0.0} : Vec3{1.23, graphene::halfHeight, 0.0};
    // The second atom sits one bond length from the first. The rectangular cell covers two
    // primitive cells and therefore adds two more atoms.
    std::vector<Vec3> basis{{0.0, 0.0, 0.0}, {1.23, basisY1, 0.0}};
    if (options.rectangularCell) {
      basis.push_back({1.23, graphene::halfHeight, 0.0});
      basis.push_back({0.0, basisY3, 0.0});
    }
    // Cells along b vary fastest, so cell (iA, iB) starts at atom (iA * repeatsB + iB) times the
    // basis size. With the primitive basis and repeatsB = 3, cell (1, 2) starts at atom 10.
    for (std::int32_t iA = 0; iA < repeatsA; ++iA) {
      for (std::int32_t iB = 0; iB < repeatsB; ++iB) {
        for (const Vec3& b : basis) {
          const double x = iA * a1.x + iB * a2.x + b.x;
          const double y = iA * a1.y + iB * a2.y + b.y;
          structure.addAtom(Atom{6, {x, y, v}});
        }
      }
    }
    structure.cell.a = Vec3{repeatsA * a1.x, repeatsA * a1.y, 0.0};
    structure.cell.b = Vec3{repeatsB * a2.x, repeatsB * a2.y, 0.0};
    // The atoms lie at z = v, so a height of 2v puts the sheet midway, with v between it and
    // either cell face.
    structure.cell.c = Vec3{0.0, 0.0, 2.0 * v};
    structure.cell.pbc = {true, true, true};
  }
  fillSiteData(sites);
  return sites;
}

Structure buildSubstrate(const GrapheneOxideOptions& options) {
  SubstrateSites sites = buildSubstrateSites(options);
  // Only the structure is moved out; isEdge and edgeNormal remain in sites and are read below.
  Structure structure = std::move(sites.structure);
  if (sites.periodicSheet) return structure;
  if (options.hydrogenateEdges) {
    // The count is taken before the loop because addAtom lengthens the list, and the hydrogens
    // have no entries in isEdge. Appending them after the carbons leaves the carbon indices valid.
    const std::size_t carbons = structure.atoms.size();
    for (std::size_t i = 0; i < carbons; ++i) {
      if (sites.isEdge[i] == 0) continue;
      structure.addAtom(
          Atom{1, structure.atoms[i].position + graphene::edgeHydrogenDistance * sites.edgeNormal[i]});
    }
  }
  // Boxing comes after the hydrogens so that the margin is measured from the outermost atom,
  // capped or not.
  centreInVacuumBox(structure, effectiveVacuum(options.vacuum));
  return structure;
}

void centreInVacuumBox(Structure& structure, double v) {
  // An empty structure keeps its cell as it was, and front() below needs at least one atom.
  if (structure.atoms.empty()) return;
  if (!std::isfinite(v)) {
    throw std::runtime_error("The vacuum margin must be a finite length, not " + formatNumber(v) + ".");
  }
  Vec3 low = structure.atoms.front().position;
  Vec3 high = low;
  for (const Atom& atom : structure.atoms) {
    low = {std::min(low.x, atom.position.x), std::min(low.y, atom.position.y),
           std::min(low.z, atom.position.z)};
    high = {std::max(high.x, atom.position.x), std::max(high.y, atom.position.y),
            std::max(high.z, atom.position.z)};
  }
  // Moves the lowest corner to (v, v, v). With x from -2 to 3 and v = 10 the shift is 12, so the
  // atoms span 10 to 15 in a box 25 long.
  const Vec3 shift{v - low.x, v - low.y, v - low.z};
  for (Atom& atom : structure.atoms) atom.position += shift;
  structure.cell.a = {high.x - low.x + 2.0 * v, 0.0, 0.0};
  structure.cell.b = {0.0, high.y - low.y + 2.0 * v, 0.0};
  // A flat flake has no extent in z, so its box is 2v high and its atoms lie at mid-height.
  structure.cell.c = {0.0, 0.0, high.z - low.z + 2.0 * v};
  structure.cell.pbc = {false, false, false};
}

}  // namespace tarvelo::core
