/*
 * Tests the histograms of bond lengths, bond angles and coordination in two ways: against counts
 * worked out by hand for simple structures, and against a brute-force reference that applies the
 * bond rule to pairs of atoms and their periodic images. Histograms are compared by their filled
 * bins on a common grid, so that two with different ranges still compare equal. Further tests
 * cover the options' cut-offs, the distributions made during the ring analysis, adding up frames,
 * and forced bonds outside the usual range.
 */
#include "tarvelo/analysis/bond_distributions.hpp"

#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/structure/element_table.hpp"

#include "analysis/defect_sheets.hpp"
#include "analysis/fixtures.hpp"
#include "error_of.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace tarvelo::test {
namespace {

using core::BondDistributions;
using core::Histogram;
using core::Structure;
using core::Vec3;

/// The non-empty bins as (grid bin, count).
std::map<std::int64_t, std::int64_t> filled(const Histogram& h) {
  // Keys are positions on the common grid, firstBin + k, and not indices into counts, which shift
  // when a histogram is widened downwards.
  std::map<std::int64_t, std::int64_t> out;
  for (std::size_t k = 0; k < h.counts.size(); ++k)
    if (h.counts[k] != 0) out[h.firstBin + static_cast<std::int64_t>(k)] = h.counts[k];
  return out;
}

/// The distributions by the definitions: every pair of atoms over every image within two cells,
/// bonded by the rule 0.4 Å < d < (r_i + r_j)·1.15.
struct Reference {
  std::map<std::int64_t, std::int64_t> lengths, angles, coordination;
};

// The small addition keeps a value on a bin edge in the bin it starts: (1.42 - 0.4) / 0.005 is
// 204, but rounding may give slightly less, which floor would turn into 203.
std::int64_t binOf(double value, double origin, double width) {
  return static_cast<std::int64_t>(std::floor((value - origin) / width + 1e-9));
}

Reference reference(const Structure& s) {
  const std::size_t n = s.atoms.size();
  std::vector<std::vector<std::pair<std::size_t, Vec3>>> bonds(n);
  // Images are taken only along periodic axes: five positions for such an axis, from -2 to 2, and
  // one for the others.
  auto range = [&](int axis) { return s.cell.pbc[static_cast<std::size_t>(axis)] ? 2 : 0; };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (int x = -range(0); x <= range(0); ++x)
        for (int y = -range(1); y <= range(1); ++y)
          for (int z = -range(2); z <= range(2); ++z) {
            const Vec3 arm = s.atoms[j].position + s.cell.a * x + s.cell.b * y + s.cell.c * z - s.atoms[i].position;
            const double cut = (core::elementOf(s.atoms[i].atomicNumber).covalentRadius +
                                core::elementOf(s.atoms[j].atomicNumber).covalentRadius) *
                               1.15;
            // Compares squares, so 0.16 is 0.4². The lower limit also drops the pair of an atom
            // with itself, whose arm is zero.
            if (norm2(arm) > 0.16 && norm2(arm) < cut * cut) bonds[i].push_back({j, arm});
          }
  Reference r;
  for (std::size_t i = 0; i < n; ++i) {
    if (s.atoms[i].atomicNumber != 6) continue;
    // Coordination counts bonds to any element, while lengths and angles below use carbon
    // neighbours only.
    ++r.coordination[static_cast<std::int64_t>(bonds[i].size())];
    std::vector<Vec3> arms;
    for (const auto& [j, arm] : bonds[i])
      if (s.atoms[j].atomicNumber == 6) {
        // Kept from both ends, because the angles at each atom need all its arms; only the length
        // is counted once. An atom bonded to its own image has both the arm and its opposite, and
        // the comparison with zero lets one of them through.
        arms.push_back(arm);
        // Each bond is met from both ends.
        if (j > i || (j == i && std::tuple(arm.x, arm.y, arm.z) > std::tuple(0.0, 0.0, 0.0)))
          ++r.lengths[binOf(norm(arm), 0.4, 0.005)];
      }
    for (std::size_t a = 0; a < arms.size(); ++a)
      for (std::size_t b = a + 1; b < arms.size(); ++b) {
        // Rounding can put the cosine of parallel arms just outside -1 to 1, where acos gives NaN,
        // hence the clamp below. An angle of exactly 180° would fall in bin 180 and is put in the
        // last one, 179.
        const double c = dot(arms[a], arms[b]) / (norm(arms[a]) * norm(arms[b]));
        ++r.angles[std::min<std::int64_t>(binOf(std::acos(std::clamp(c, -1.0, 1.0)) * 180 / std::numbers::pi, 0, 1), 179)];
      }
  }
  return r;
}

void expectAsReference(const Structure& s, const BondDistributions& d) {
  const Reference r = reference(s);
  EXPECT_EQ(filled(d.bondLengths), r.lengths);
  EXPECT_EQ(filled(d.bondAngles), r.angles);
  EXPECT_EQ(filled(d.coordination), r.coordination);
}

Structure diamond() {
  constexpr double a = 3.567;
  const std::array<Vec3, 4> fcc{Vec3{0, 0, 0}, Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
  Structure s;
  // Four lattice points with two atoms each make the 8 atoms of the cubic cell. Neighbours are a
  // quarter of the body diagonal apart: 3.567 · √3 / 4 = 1.5445 Å.
  for (const Vec3& f : fcc)
    for (const double q : {0.0, 0.25}) s.addAtom({6, (f + Vec3{q, q, q}) * a});
  s.cell.a = {a, 0, 0};
  s.cell.b = {0, a, 0};
  s.cell.c = {0, 0, a};
  s.cell.pbc = {true, true, true};
  return s;
}

TEST(BondDistributions, BinsCoverTheBondSearchsRangeAndAngles) {
  const BondDistributions d = core::emptyBondDistributions();
  EXPECT_DOUBLE_EQ(d.bondLengths.binStart(0), 0.4);
  EXPECT_DOUBLE_EQ(d.bondLengths.width, 0.005);
  // The C–C cut-off, (0.76 + 0.76) · 1.15 = 1.748 Å, lies in the last bin.
  const double cutoff = 2 * core::elementOf(6).covalentRadius * 1.15;
  // With bins of 0.005 Å from 0.4 Å the cut-off falls at 269.6 widths, so the last bin runs from
  // 1.745 to 1.75 Å.
  EXPECT_LT(d.bondLengths.binStart(d.bondLengths.counts.size() - 1), cutoff);
  EXPECT_GE(d.bondLengths.binEnd(d.bondLengths.counts.size() - 1), cutoff);
  EXPECT_EQ(d.bondAngles.counts.size(), 180u);
  EXPECT_DOUBLE_EQ(d.bondAngles.binEnd(179), 180.0);
  EXPECT_EQ(d.bondLengths.total() + d.bondAngles.total() + d.coordination.total(), 0);
}

TEST(BondDistributions, LengthBinsEndAtTheOptionsCarbonCutoff) {
  core::AnalysisOptions options;
  options.bondCutoffs = core::parseBondCutoffs("C-O=1.6,C-C=1.85");
  const BondDistributions d = core::emptyBondDistributions(options);
  // (1.85 - 0.4) / 0.005 = 290 bins. The C-O cut-off has no effect on them, since only carbon
  // pairs are measured.
  EXPECT_EQ(d.bondLengths.counts.size(), 290u);
  EXPECT_NEAR(d.bondLengths.binEnd(289), 1.85, 1e-12);
  // Graphene stretched by 25 %: its 1.775 Å bonds are bonds only with the longer cut-off.
  Structure s = rectangularGraphene(3, 2, {true, true, false});
  // Positions and cell are scaled alike; otherwise the bonds across the cell's edges would have
  // another length.
  for (core::Atom& atom : s.atoms) atom.position = atom.position * 1.25;
  s.cell.a = s.cell.a * 1.25;
  s.cell.b = s.cell.b * 1.25;
  EXPECT_EQ(core::bondDistributions(s).bondLengths.total(), 0);
  // (1.775 - 0.4) / 0.005 = 275, and 24 atoms with three bonds each, shared by two, make 36 bonds.
  EXPECT_EQ(filled(core::bondDistributions(s, options).bondLengths),
            (std::map<std::int64_t, std::int64_t>{{275, 36}}));
}

TEST(BondDistributions, PristineGrapheneHasOneBondLengthAndAnglesAt120Degrees) {
  const Structure s = rectangularGraphene(4, 3, {true, true, false});
  const BondDistributions d = core::bondDistributions(s);
  const auto n = static_cast<std::int64_t>(s.atoms.size());
  // 1.42 Å sits on a bin edge: it counts in the bin it starts.
  EXPECT_EQ(filled(d.bondLengths), (std::map<std::int64_t, std::int64_t>{{204, 3 * n / 2}}));
  // Three bonds at an atom make three pairs, so n atoms have 3n angles but only 3n/2 bonds.
  EXPECT_EQ(filled(d.bondAngles), (std::map<std::int64_t, std::int64_t>{{120, 3 * n}}));
  EXPECT_EQ(filled(d.coordination), (std::map<std::int64_t, std::int64_t>{{3, n}}));
  expectAsReference(s, d);
}

TEST(BondDistributions, DiamondHasAnglesAtTheTetrahedralAngle) {
  const Structure s = diamond();
  const BondDistributions d = core::bondDistributions(s);
  // 1.5445 Å and 109.47°.
  EXPECT_EQ(filled(d.bondLengths), (std::map<std::int64_t, std::int64_t>{{228, 16}}));
  // Eight atoms with four bonds each make 16 bonds, and the six pairs at each atom make 48 angles.
  // The length lies at 228.9 widths above 0.4 Å, hence bin 228 above.
  EXPECT_EQ(filled(d.bondAngles), (std::map<std::int64_t, std::int64_t>{{109, 48}}));
  EXPECT_EQ(filled(d.coordination), (std::map<std::int64_t, std::int64_t>{{4, 8}}));
  expectAsReference(s, d);
}

TEST(BondDistributions, AgreeWithTheDefinitionOnStrainedAndOxidisedNetworks) {
  // A rotated bond followed by relaxation spreads lengths and angles over many bins, which the
  // ideal sheets do not.
  DefectSheet sheet = grapheneSheet(4, 3);
  rotateBond(sheet, atomNearest(sheet, {4, 5, 0}), neighboursOf(sheet, atomNearest(sheet, {4, 5, 0}))[0]);
  relax(sheet);
  // The sheet has 48 carbons. The epoxide gives atoms 0 and 1 a fourth bond and the hydroxyl gives
  // atom 10 one, which leaves 45 carbons with three.
  Structure oxide = rectangularGraphene(4, 3, {true, true, false});
  addEpoxide(oxide, 0, 1);
  addHydroxyl(oxide, 10);
  const std::vector<Structure> frames{structureOf(sheet), oxide, primitiveGraphene(1, 1, {true, true, false}),
                                      coronene()};
  for (std::size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(k);
    expectAsReference(frames[k], core::bondDistributions(frames[k]));
  }
  // Carbons bonded to oxygen count it among their bonds, and oxygens have no coordination counted.
  EXPECT_EQ(filled(core::bondDistributions(oxide).coordination),
            (std::map<std::int64_t, std::int64_t>{{3, 45}, {4, 3}}));
}

TEST(BondDistributions, TheAnalysisGivesTheSameFromItsOwnBondSearchAndFramesAddUp) {
  const Structure a = structureOf(grapheneSheet(4, 3));
  Structure b = rectangularGraphene(3, 3, {true, true, false});
  addHydroxyl(b, 4);
  core::AnalysisWorkspace workspace;
  BondDistributions total = core::emptyBondDistributions();
  core::AnalysisOptions options{2};
  options.distributions = true;
  // Distributions are left out of the report unless the options ask for them.
  EXPECT_FALSE(core::analyzeRingPercolation(a).distributions.has_value());
  for (const Structure* s : {&a, static_cast<const Structure*>(&b)}) {
    const core::RingPercolationReport report = core::analyzeRingPercolation(*s, options, workspace);
    // Asking for distributions must not change the rings that are found.
    EXPECT_EQ(report.rings.size(), core::analyzeRingPercolation(*s).rings.size());
    ASSERT_TRUE(report.distributions.has_value());
    const BondDistributions alone = core::bondDistributions(*s);
    EXPECT_EQ(*report.distributions, alone);
    // options outlives the loop pass, so the second frame is analysed with one thread in both
    // calls.
    options.threads = 1;
    EXPECT_EQ(core::analyzeRingPercolationWithAtoms(*s, options, workspace).report.distributions, alone);
    core::addBondDistributions(total, *report.distributions);
  }
  // Three angles at each carbon of both sheets, 48 and 36 of them.
  EXPECT_EQ(total.bondAngles.total(), 3 * (48 + 36));
  // The hydroxyl's oxygen adds neither a coordination entry nor a carbon-carbon angle, so the
  // second sheet counts as 36 carbons.
  EXPECT_EQ(total.coordination.total(), 48 + 36);
  EXPECT_EQ(core::analyzeRingPercolation(Structure{}, options, workspace).distributions,
            core::emptyBondDistributions());
}

TEST(BondDistributions, AForcedBondBeyondTheCutOffWidensTheBins) {
  Structure s = benzene();
  s.forceBond(0, 3);  // across the ring, 2.84 Å
  const BondDistributions d = core::bondDistributions(s);
  // Two bins are filled: the six ring bonds share one, and the forced bond is alone in the last.
  const auto lengths = filled(d.bondLengths);
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_EQ(lengths.rbegin()->second, 1);
  EXPECT_NEAR(d.bondLengths.binStart(d.bondLengths.counts.size() - 1), 2.84, 0.005);
  BondDistributions sum = core::emptyBondDistributions();
  // sum starts with the usual range, which ends near 1.75 Å, so adding d has to widen it for the
  // bond at 2.84 Å to be kept.
  core::addBondDistributions(sum, d);
  EXPECT_EQ(filled(sum.bondLengths), lengths);
}

TEST(BondDistributions, AForcedBondBetweenAtomsAtOnePlaceHasALengthButNoAngle) {
  Structure s = benzene();
  s.addAtom({6, s.atoms[0].position});
  s.forceBond(0, 6);
  // The new atom lies on atom 0, too close for the bond search, so only the forced bond joins
  // them. Its arm has no direction and can form no angle.
  const BondDistributions d = core::bondDistributions(s);
  EXPECT_NEAR(d.bondLengths.binStart(0), 0.0, 1e-12);  // widened down to the bin of 0 Å
  EXPECT_EQ(d.bondLengths.counts[0], 1);
  // Atoms 0 and 6 one angle each (the forced bond makes none), their neighbours 1 and 5 three (the
  // two images at one place 0° apart), atoms 2 to 4 one.
  EXPECT_EQ(d.bondAngles.total(), 11);
  // One at atom 1 and one at atom 5, each between its bonds to atoms 0 and 6. The total above is 2
  // · 1 + 2 · 3 + 3 · 1 = 11.
  EXPECT_EQ(d.bondAngles.counts[0], 2);
}

TEST(BondDistributions, HistogramsOfOtherBinsAreNotAdded) {
  BondDistributions d = core::emptyBondDistributions();
  BondDistributions other = core::emptyBondDistributions();
  // Only the width differs, which is enough for the histograms to be refused; the message says
  // which kind did not match.
  other.bondAngles.width = 2.0;
  EXPECT_EQ(errorOf([&] { core::addBondDistributions(d, other); }),
            "The bond-angle histograms have different bins and cannot be added.");
}

}  // namespace
}  // namespace tarvelo::test
