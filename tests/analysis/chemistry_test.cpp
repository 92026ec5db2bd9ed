/*
 * Checks the chemistry census, the rules that decide whether a ring is intact, and the per-pair
 * bond cut-offs, all of which rest on the same bond search. Structures with known counts go
 * through the full ring analysis, and the results are compared with totals derived by hand.
 * Helpers build the options and the frames, run the census by two routes, and relate broken rings
 * to the carbons that break them. Many expectations depend on atom order, because molecules and
 * groups are appended behind the 48 carbons of a 4 × 3 sheet.
 */
#include "tarvelo/analysis/chemistry_census.hpp"

#include "tarvelo/analysis/bond_cutoffs.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"

#include "analysis/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace tarvelo::test {
namespace {

using core::AnalysisOptions;
using core::ChemistryCensus;
using core::IntactRule;
using core::RingPercolationReport;
using core::Structure;
using core::Vec3;

// The census has to be switched on explicitly; an analysis with default options leaves the
// per-atom census vectors empty.
AnalysisOptions withChemistry(std::vector<core::BondCutoff> cutoffs = {}) {
  AnalysisOptions options;
  options.chemistry = true;
  options.bondCutoffs = std::move(cutoffs);
  return options;
}

// Runs the census both inside the ring analysis and on its own, and requires equal results, so
// every caller tests both routes.
ChemistryCensus censusOf(const Structure& s, const AnalysisOptions& options = withChemistry()) {
  const RingPercolationReport report = core::analyzeRingPercolation(s, options);
  EXPECT_TRUE(report.chemistry.has_value());
  // The census on its own counts the same.
  EXPECT_EQ(core::chemistryCensus(s, options), report.chemistry.value_or(ChemistryCensus{}));
  // Falls back to an empty census when the report has none, so the failure is recorded by the
  // expectation above and the test goes on instead of throwing.
  return report.chemistry.value_or(ChemistryCensus{});
}

// Four face-centred positions times a basis of two give 8 carbons. Periodicity along all three
// axes is what gives each of them its four neighbours, at a·√3/4 ≈ 1.545 Å.
Structure diamond() {
  const double a = 3.567;  // Å, C–C 1.545 Å
  Structure s;
  const Vec3 face[4] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
  for (const Vec3& f : face)
    for (const Vec3& shift : {Vec3{0, 0, 0}, Vec3{0.25, 0.25, 0.25}}) s.addAtom({6, (f + shift) * a});
  s.cell = {{a, 0, 0}, {0, a, 0}, {0, 0, a}, {true, true, true}};
  return s;
}

// Offsets are relative to the given point, and atoms are appended in the order listed. The
// per-atom expectations further down rely on that order.
void addMolecule(Structure& s, const Vec3& at, const std::vector<std::pair<int, Vec3>>& atoms) {
  for (const auto& [z, p] : atoms) s.addAtom({z, at + p});
}

/// The rectangular 4 × 3 sheet, periodic along a and b, with molecules 6 Å and more above it:
/// three waters, two CO2, one CO, one O2 and one H2 at its own bond length, 0.74 Å.
Structure sheetWithMolecules() {
  // The sheet goes first so that its carbons keep indices 0 to 47. The molecules add 9 + 6 + 2 + 2
  // + 2 = 21 atoms, 69 in all.
  Structure s = rectangularGraphene(4, 3, {true, true, false});
  const std::vector<std::pair<int, Vec3>> water{{8, {0, 0, 0}}, {1, {0.757, 0.586, 0}}, {1, {-0.757, 0.586, 0}}};
  const std::vector<std::pair<int, Vec3>> co2{{8, {-1.16, 0, 0}}, {6, {0, 0, 0}}, {8, {1.16, 0, 0}}};
  // The cell is 9.84 Å by 12.78 Å: all stay well inside it, far from each other's images.
  for (double y : {1.5, 5.0, 8.5}) addMolecule(s, {2.0, y, 6.0}, water);
  for (double y : {1.5, 5.0}) addMolecule(s, {6.5, y, 6.0}, co2);
  addMolecule(s, {2.0, 1.5, 10.0}, {{6, {0, 0, 0}}, {8, {1.128, 0, 0}}});
  addMolecule(s, {6.5, 8.5, 6.0}, {{8, {0, 0, 0}}, {8, {1.21, 0, 0}}});
  addMolecule(s, {2.0, 5.0, 10.0}, {{1, {0, 0, 0}}, {1, {0.74, 0, 0}}});
  return s;
}

TEST(ChemistryCensus, CountsCoordinationGroupsAndMoleculesOfKnownStructures) {
  Structure capped = rectangularGraphene(4, 3, {true, true, false});
  for (int c : {0, 9, 18, 27}) capped.addAtom({1, capped.atoms[static_cast<std::size_t>(c)].position + Vec3{0, 0, 1.09}});
  Structure flake = coronene();
  addRimHydrogens(flake);

  struct Case {
    const char* name;
    Structure frame;
    AnalysisOptions options;
    ChemistryCensus expected;
  };
  // Starts from a default census, so a case names only the fields it expects to differ from the
  // defaults.
  auto census = [](auto fill) {
    ChemistryCensus c;
    fill(c);
    return c;
  };
  // The 51 carbons are 48 in the sheet, two in CO2 and one in CO, whose single neighbour puts it
  // under other. Oxygens number 3 + 4 + 1 + 2 = 10 and hydrogens 6 + 2 = 8. Carbonyls are two per
  // CO2 and one for CO, so 5. The last 2 in the fragment sum is the H2, counted as two separate
  // atoms.
  const ChemistryCensus molecules = census([](ChemistryCensus& c) {
    c.carbons = 51;
    c.sp2Carbons = 48;
    c.spCarbons = 2;  // the carbons of CO2
    c.otherCarbons = 1;
    c.carbonyls = 5;
    c.oxygenToCarbon = 10.0 / 51.0;
    c.hydrogenToCarbon = 8.0 / 51.0;
    c.fragments = 1 + 3 + 2 + 1 + 1 + 2;
    c.largestFragmentAtoms = 48;
    c.h2o = 3;
    c.co2 = 2;
    c.co = 1;
    c.o2 = 1;
  });
  const Case cases[] = {
      {"graphene: every carbon has three neighbours",
       rectangularGraphene(4, 3, {true, true, false}), withChemistry(), census([](ChemistryCensus& c) {
         c.carbons = c.sp2Carbons = c.largestFragmentAtoms = 48;
         c.fragments = 1;
       })},
      {"diamond: every carbon has four", diamond(), withChemistry(), census([](ChemistryCensus& c) {
         c.carbons = c.sp3Carbons = c.largestFragmentAtoms = 8;
         c.fragments = 1;
       })},
      {"four carbons capped by hydrogen", capped, withChemistry(), census([](ChemistryCensus& c) {
         // Hydrogen counts as a neighbour: the capped carbons go from three to four and move from
         // sp2 to sp3, leaving 48 - 4 = 44. The caps also join the sheet's fragment, 48 + 4 = 52
         // atoms.
         c.carbons = 48;
         c.sp2Carbons = 44;
         c.sp3Carbons = 4;
         c.hydrogenToCarbon = 4.0 / 48.0;
         c.fragments = 1;
         c.largestFragmentAtoms = 52;
       })},
      {"coronene with its rim hydrogens", flake, withChemistry(), census([](ChemistryCensus& c) {
         // A rim carbon has two carbon neighbours and one hydrogen, so it is sp2 like the inner
         // ones. With 12 hydrogens on 24 carbons the ratio is 0.5 and the one fragment has 36
         // atoms.
         c.carbons = c.sp2Carbons = 24;
         c.hydrogenToCarbon = 0.5;
         c.fragments = 1;
         c.largestFragmentAtoms = 36;
       })},
      // The lone oxygens of CO and CO2 each make a carbonyl by the group rule; the two hydrogens of
      // H2, 0.74 Å apart, are beyond the rule's 0.713 Å and count as two pieces.
      {"molecules beside a sheet", sheetWithMolecules(), withChemistry(), molecules},
      {"the same with H-H bonds up to 0.9 Å", sheetWithMolecules(), withChemistry({core::bondCutoff("H-H", 0.9)}),
       census([&](ChemistryCensus& c) {
         // Joining the two hydrogens turns two pieces into one, 10 - 1 = 9 fragments, and lets the
         // pair be recognised as H2. No other count may move.
         c = molecules;
         c.fragments -= 1;
         c.h2 = 1;
       })},
      {"no atoms", Structure{}, withChemistry(), ChemistryCensus{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChemistryCensus got = censusOf(c.frame, c.options);
    EXPECT_EQ(got.carbons, c.expected.carbons);
    EXPECT_EQ(got.spCarbons, c.expected.spCarbons);
    EXPECT_EQ(got.sp2Carbons, c.expected.sp2Carbons);
    EXPECT_EQ(got.sp3Carbons, c.expected.sp3Carbons);
    EXPECT_EQ(got.otherCarbons, c.expected.otherCarbons);
    EXPECT_DOUBLE_EQ(got.oxygenToCarbon, c.expected.oxygenToCarbon);
    EXPECT_DOUBLE_EQ(got.hydrogenToCarbon, c.expected.hydrogenToCarbon);
    // Also covers the fields a case leaves at their defaults. The oxygens of water and O2, which
    // have no carbon neighbour, must not show up as unclassified.
    EXPECT_EQ(got, c.expected);  // the rest: groups, fragments, molecules
  }
}

TEST(ChemistryCensus, CountsTheGroupsAndTheOxygenTheyLeaveUnclassified) {
  Structure s = rectangularGraphene(4, 3, {true, true, false});
  addEpoxide(s, 0, 1);
  addHydroxyl(s, 9, -1.0);
  addCarbonyl(s, 18, -1.0);
  addCarboxyl(s, 27);
  ChemistryCensus c = censusOf(s);
  EXPECT_EQ(c.epoxides, 1);
  EXPECT_EQ(c.hydroxyls, 1);
  EXPECT_EQ(c.carboxyls, 1);
  EXPECT_EQ(c.carbonyls, 1);
  // Every oxygen bonded to carbon, and every carbon bonded to oxygen, belongs to one of the four
  // groups here, so nothing is left over.
  EXPECT_EQ(c.unclassifiedOxygens, 0);
  EXPECT_EQ(c.unclassifiedCarbons, 0);

  // Two hydroxyls on bonded carbons on one face, their oxygens 1.41 Å apart and so bonded: the
  // first claims the second's oxygen, whose carbon is then in no group.
  Structure pair = rectangularGraphene(4, 3, {true, true, false});
  // A step of 0.005 Å from carbon 0 towards carbon 1. Moving the two oxygens towards each other by
  // this much brings them 0.01 Å closer than their carbons.
  const Vec3 along = (pair.atoms[1].position - pair.atoms[0].position) * (0.005 / bondLength);
  addHydroxyl(pair, 0, 1.0, along);
  addHydroxyl(pair, 1, 1.0, along * -1.0);
  c = censusOf(pair);
  EXPECT_EQ(c.hydroxyls, 1);
  // The second oxygen counts as classified because the first hydroxyl has claimed it; only carbon
  // 1 remains outside any group.
  EXPECT_EQ(c.unclassifiedOxygens, 0);
  EXPECT_EQ(c.unclassifiedCarbons, 1);

  // An oxygen with one carbon and two hydrogens, and a C-O-O-C bridge, match no pattern.
  Structure water = rectangularGraphene(4, 3, {true, true, false});
  const Vec3 c0 = water.atoms[0].position;
  // The hydrogens lie about 0.93 Å from this oxygen, close enough to bond, which gives it one
  // carbon and two hydrogens.
  water.addAtom({8, c0 + Vec3{0, 0, 1.45}});
  water.addAtom({1, c0 + Vec3{0.75, 0, 2.0}});
  water.addAtom({1, c0 + Vec3{-0.75, 0, 2.0}});
  const Vec3 c5 = water.atoms[5].position, c6 = water.atoms[6].position;
  water.addAtom({8, c5 + Vec3{0, 0, 1.43}});
  // The factor slides the second oxygen along the line between the two carbons until it is exactly
  // 1.45 Å from the first, whatever the carbon spacing. For carbons 1.42 Å apart that is a shift
  // of 0.03 Å away from carbon 5.
  water.addAtom({8, c6 + Vec3{0, 0, 1.43} + (c5 - c6) * (1.0 - 1.45 / norm(c5 - c6))});
  c = censusOf(water);
  EXPECT_EQ(c.epoxides + c.hydroxyls + c.carboxyls + c.carbonyls, 0);
  // One oxygen above carbon 0 and the two of the bridge make 3, and the carbons beneath them, 0, 5
  // and 6, make the other 3.
  EXPECT_EQ(c.unclassifiedOxygens, 3);
  EXPECT_EQ(c.unclassifiedCarbons, 3);

  // An oxygen in the sheet, bonded to three carbons, matches no pattern.
  Structure bridged = rectangularGraphene(4, 3, {true, true, false});
  // Changing the element in place keeps the geometry, so the new oxygen inherits three carbon
  // neighbours. It and those three carbons all end up unclassified.
  bridged.atoms[1].atomicNumber = 8;
  c = censusOf(bridged);
  EXPECT_EQ(c.epoxides + c.hydroxyls + c.carboxyls + c.carbonyls, 0);
  EXPECT_EQ(c.unclassifiedOxygens, 1);
  EXPECT_EQ(c.unclassifiedCarbons, 3);
}

TEST(ChemistryCensus, PerAtomCoordinationAndFragmentsComeFromTheSameBonds) {
  const Structure s = sheetWithMolecules();
  const AnalysisOptions options = withChemistry();
  const core::RingPercolationAnalysis analysis = core::analyzeRingPercolationWithAtoms(s, options);
  const core::RingPercolationAtoms& atoms = analysis.atoms;
  ASSERT_EQ(atoms.coordination.size(), s.atoms.size());
  ASSERT_EQ(atoms.fragment.size(), s.atoms.size());
  // The sheet's atoms come first: piece 0, three neighbours each; then each molecule in turn.
  for (std::size_t a = 0; a < 48; ++a) {
    EXPECT_EQ(atoms.coordination[a], 3);
    EXPECT_EQ(atoms.fragment[a], 0);
  }
  // Pieces are numbered by their first atom: waters 1 to 3, CO2 4 and 5, CO 6, O2 7. The H2 atoms
  // are unbonded under the default rule and so form pieces 8 and 9, with coordination 0.
  const std::vector<std::int32_t> fragment{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 8, 9};
  // Waters are O, H, H: the oxygen has the two bonds.
  EXPECT_EQ(std::vector<std::int32_t>(atoms.coordination.begin() + 48, atoms.coordination.end()),
            (std::vector<std::int32_t>{2, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(std::vector<std::int32_t>(atoms.fragment.begin() + 48, atoms.fragment.end()), fragment);
  // Without the census, no per-atom census either; with it, the view made apart agrees.
  EXPECT_TRUE(core::analyzeRingPercolationWithAtoms(s).atoms.coordination.empty());
  // Rebuilds the per-atom view from the finished report. It has to be given the same options,
  // since the report is read together with bonds that depend on them.
  const core::RingPercolationAtoms apart = core::ringPercolationAtoms(s, analysis.report, options);
  EXPECT_EQ(apart.coordination, atoms.coordination);
  EXPECT_EQ(apart.fragment, atoms.fragment);
  EXPECT_EQ(apart.groupKind, atoms.groupKind);
}

TEST(ChemistryCensus, TheSameOnAnyThreadCountAndWithoutChangingTheRingReport) {
  Structure s = rectangularGraphene(60, 40, {true, true, false});  // 9600 carbons: several chunks
  // A step of 97 places 99 hydroxyls across the whole sheet. They are bonded to it and add no
  // fragments, so the sheet and the 20 waters make 21.
  for (int c = 0; c < 9600; c += 97) addHydroxyl(s, c);
  for (int k = 0; k < 20; ++k)
    addMolecule(s, {4.0 * k + 2.0, 3.0, 8.0}, {{8, {0, 0, 0}}, {1, {0.757, 0.586, 0}}, {1, {-0.757, 0.586, 0}}});
  // Default options, no census: the reference that shows that the census leaves rings, domains and
  // the sp2 fraction alone.
  const RingPercolationReport plain = core::analyzeRingPercolation(s);
  const core::RingPercolationAnalysis one = core::analyzeRingPercolationWithAtoms(s, withChemistry());
  EXPECT_EQ(one.report.rings.size(), plain.rings.size());
  EXPECT_EQ(one.report.domains.size(), plain.domains.size());
  EXPECT_EQ(one.report.sp2Fraction, plain.sp2Fraction);
  EXPECT_EQ(one.report.chemistry->h2o, 20);
  EXPECT_EQ(one.report.chemistry->fragments, 21);
  AnalysisOptions four = withChemistry();
  four.threads = 4;
  const core::RingPercolationAnalysis many = core::analyzeRingPercolationWithAtoms(s, four);
  // Compared for exact equality, fragment numbers included, so merging the work of several threads
  // must not change the numbering.
  EXPECT_EQ(many.report.chemistry, one.report.chemistry);
  EXPECT_EQ(many.atoms.coordination, one.atoms.coordination);
  EXPECT_EQ(many.atoms.fragment, one.atoms.fragment);
}

/// Indices of the report's rings that hold one of the atoms.
std::set<std::size_t> ringsTouching(const RingPercolationReport& r, const std::set<std::int32_t>& atoms) {
  // A set, because a ring that holds two of the atoms must count once.
  std::set<std::size_t> touching;
  for (std::size_t k = 0; k < r.rings.size(); ++k)
    for (std::int32_t a : r.rings[k].atoms)
      if (atoms.count(a)) touching.insert(k);
  return touching;
}

// Requires that a ring is intact exactly when it holds no breaker, and that exactly the broken
// rings have domain -1. The report must contain at least one ring, or the expected fraction
// becomes 0/0; the caller asserts the ring count first.
void expectIntactExactlyAvoiding(const RingPercolationReport& r, const std::set<std::int32_t>& breakers) {
  const std::set<std::size_t> broken = ringsTouching(r, breakers);
  for (std::size_t k = 0; k < r.rings.size(); ++k) {
    SCOPED_TRACE("ring " + std::to_string(k));
    EXPECT_EQ(r.rings[k].intact, broken.count(k) == 0);
    EXPECT_EQ(r.rings[k].domain == -1, broken.count(k) != 0);
  }
  EXPECT_DOUBLE_EQ(r.intactFraction, static_cast<double>(r.rings.size() - broken.size()) /
                                         static_cast<double>(r.rings.size()));
}

TEST(IntactRule, EachRuleBreaksTheRingsOfItsOwnCarbons) {
  // Four carbons capped by hydrogen: carbons with four neighbours, in no oxygen group.
  Structure capped = rectangularGraphene(4, 3, {true, true, false});
  // These four carbons share no ring, so breaking them costs 4 × 3 = 12 of the 24 rings.
  const std::set<std::int32_t> caps{0, 9, 18, 27};
  for (int c : caps) capped.addAtom({1, capped.atoms[static_cast<std::size_t>(c)].position + Vec3{0, 0, 1.09}});
  // Neighbouring hydroxyls whose oxygens are bonded: only carbon 0 is in the group.
  Structure hydroxyls = rectangularGraphene(4, 3, {true, true, false});
  const Vec3 along = (hydroxyls.atoms[1].position - hydroxyls.atoms[0].position) * (0.005 / bondLength);
  addHydroxyl(hydroxyls, 0, 1.0, along);
  addHydroxyl(hydroxyls, 1, 1.0, along * -1.0);

  struct Case {
    const char* name;
    const Structure& frame;
    IntactRule rule;
    std::set<std::int32_t> breakers;
    std::size_t intact;  ///< of 24 rings, each carbon in three
  };
  // Groups breaks at carbons that belong to a group, Oxygen at carbons bonded to oxygen, and
  // Pristine also at carbons with any fourth neighbour. Carbon 0 alone breaks 3 rings, leaving 21.
  // Carbons 0 and 1 are bonded and share two rings, so together they break 3 + 3 - 2 = 4, leaving
  // 20.
  const Case cases[] = {
      {"capped, groups", capped, IntactRule::Groups, {}, 24},
      {"capped, oxygen", capped, IntactRule::Oxygen, {}, 24},
      {"capped, pristine", capped, IntactRule::Pristine, caps, 24 - 4 * 3},
      {"hydroxyls, groups", hydroxyls, IntactRule::Groups, {0}, 21},
      {"hydroxyls, oxygen", hydroxyls, IntactRule::Oxygen, {0, 1}, 20},
      {"hydroxyls, pristine", hydroxyls, IntactRule::Pristine, {0, 1}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisOptions options;
    options.intactRule = c.rule;
    const RingPercolationReport r = core::analyzeRingPercolation(c.frame, options);
    ASSERT_EQ(r.rings.size(), 24u);
    expectIntactExactlyAvoiding(r, c.breakers);
    // Compares with the count worked out by hand, so a mistake in the breaker set cannot confirm
    // itself through the helper.
    EXPECT_EQ(std::count_if(r.rings.begin(), r.rings.end(), [](const auto& ring) { return ring.intact; }),
              static_cast<std::ptrdiff_t>(c.intact));
    // The sp2 fraction keeps its meaning: carbons in no group.
    EXPECT_EQ(r.sp2Fraction, core::analyzeRingPercolation(c.frame).sp2Fraction);
    // The per-atom view follows the rule.
    const core::RingPercolationAtoms atoms = core::analyzeRingPercolationWithAtoms(c.frame, options).atoms;
    for (std::int32_t b : c.breakers) EXPECT_EQ(atoms.intactRings[static_cast<std::size_t>(b)], 0);
  }
}

TEST(IntactRule, NamesAreThoseOfTheCommandLine) {
  for (IntactRule rule : {IntactRule::Groups, IntactRule::Oxygen, IntactRule::Pristine})
    EXPECT_EQ(core::intactRuleNamed(core::intactRuleName(rule)), rule);
  EXPECT_EQ(core::intactRuleName(IntactRule::Pristine), "pristine");
  // Names are matched by case, and an empty name is refused rather than taken as a default.
  EXPECT_THROW(core::intactRuleNamed("Groups"), std::invalid_argument);
  EXPECT_THROW(core::intactRuleNamed(""), std::invalid_argument);
}

// Works on a copy and stretches the positions with cell vectors a and b, so bonds across the
// periodic boundary grow by the same factor. Vector c is left alone, which is enough for a sheet
// that is not periodic along it.
Structure scaled(Structure s, double factor) {
  for (core::Atom& atom : s.atoms) atom.position = atom.position * factor;
  s.cell.a = s.cell.a * factor;
  s.cell.b = s.cell.b * factor;
  return s;
}

TEST(BondCutoff, ReplacesTheRuleForItsPairInEveryAnalysis) {
  // C–C 1.80 Å: beyond the rule's 1.748 Å.
  const Structure stretched = scaled(rectangularGraphene(4, 3, {true, true, false}), 1.80 / bondLength);
  AnalysisOptions options = withChemistry();
  EXPECT_TRUE(core::analyzeRingPercolation(stretched, options).rings.empty());
  // With every bond beyond the rule, each of the 48 carbons has no neighbour at all and falls
  // under other.
  EXPECT_EQ(core::analyzeRingPercolation(stretched, options).chemistry->otherCarbons, 48);
  // Ring counts start at size 3, so index 6 - 3 holds the six-membered rings.
  EXPECT_EQ(core::findShortestPathRings(stretched, 8, options).counts[6 - 3], 0);

  options.bondCutoffs = core::parseBondCutoffs("C-C=1.85");
  const RingPercolationReport r = core::analyzeRingPercolation(stretched, options);
  EXPECT_EQ(r.rings.size(), 24u);
  EXPECT_EQ(r.intactFraction, 1.0);
  // The restored bonds must also close across the cell edges, which shows as percolation along a
  // and b.
  EXPECT_EQ(r.percolates, (std::array<bool, 3>{true, true, false}));
  EXPECT_EQ(r.chemistry->sp2Carbons, 48);
  EXPECT_EQ(core::findShortestPathRings(stretched, 8, options).counts[6 - 3], 24);

  // A pair's cut-off replaces the rule also when shorter, and only for that pair.
  const Structure plain = rectangularGraphene(4, 3, {true, true, false});
  options.bondCutoffs = {core::bondCutoff("C-C", 1.3)};
  EXPECT_TRUE(core::analyzeRingPercolation(plain, options).rings.empty());
  // Listing other pairs must leave C-C on the built-in rule, so all 24 rings stay.
  options.bondCutoffs = {core::bondCutoff("C-O", 1.3), core::bondCutoff("Si-Si", 3.0)};
  EXPECT_EQ(core::analyzeRingPercolation(plain, options).rings.size(), 24u);
  // A carbonyl oxygen 1.23 Å from its carbon is no longer bonded with C-O below that.
  Structure carbonyl = plain;
  addCarbonyl(carbonyl, 5);
  options.bondCutoffs = {core::bondCutoff("O-C", 1.2)};
  EXPECT_EQ(core::analyzeRingPercolation(carbonyl, options).chemistry->carbonyls, 0);
  EXPECT_EQ(core::analyzeRingPercolation(carbonyl, withChemistry()).chemistry->carbonyls, 1);

  // Forbidden bonds stay forbidden.
  Structure forbidden = stretched;
  forbidden.forbiddenBonds.push_back({0, 1});
  options.bondCutoffs = {core::bondCutoff("C-C", 1.85)};
  // Carbons 0 and 1 are within the cut-off, yet their bond must not come back. Only a loss of
  // rings is required, not an exact number.
  EXPECT_LT(core::analyzeRingPercolation(forbidden, options).rings.size(), 24u);
}

TEST(BondCutoff, ParsesPairsAndRefusesWhatIsNoCutoff) {
  const std::vector<core::BondCutoff> two = core::parseBondCutoffs("C-C=1.85,O-C=1.6");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].first, 6);
  EXPECT_EQ(two[0].second, 6);
  EXPECT_EQ(two[0].distance, 1.85);
  // The text gave O-C, but pairs are stored in one order, so either spelling names the same pair.
  EXPECT_EQ(two[1].first, 6);  // smaller atomic number first
  EXPECT_EQ(two[1].second, 8);
  EXPECT_EQ(core::bondCutoffPair(two[1]), "C-O");
  // The upper limit of 4 Å is itself allowed; 4.01 is refused below.
  EXPECT_EQ(core::parseBondCutoffs("Si-C=4").at(0).distance, 4.0);

  // Whole messages are compared, so rewording one means changing it here. A trailing comma leaves
  // an empty second entry, which is reported as such. The text nan does parse as a number and must
  // be caught by the range check. Duplicates are found after the pair is put in order, so O-C
  // followed by C-O is reported as C-O.
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"C-Xx=1.5", "'Xx' in 'C-Xx' is not an element symbol."},
      {"C-X=1.5", "'X' in 'C-X' is not an element symbol."},
      {"CC=1.5", "'CC' is not a pair of element symbols joined by '-', as in C-C."},
      {"C-C-C=1.5", "'C-C-C' is not a pair of element symbols joined by '-', as in C-C."},
      {"C-C", "'C-C' is not written PAIR=DISTANCE, as in C-C=1.85."},
      {"", "'' is not written PAIR=DISTANCE, as in C-C=1.85."},
      {"C-C=1.8,", "'' is not written PAIR=DISTANCE, as in C-C=1.85."},
      {"C-C=abc", "The cut-off of C-C, 'abc', is not a distance in Å, as in C-C=1.85."},
      {"C-C=1.8x", "The cut-off of C-C, '1.8x', is not a distance in Å, as in C-C=1.85."},
      {"C-C=", "The cut-off of C-C, '', is not a distance in Å, as in C-C=1.85."},
      {"C-C=0", "The cut-off of C-C, 0 Å, is not a positive distance of at most 4 Å."},
      {"C-C=-1", "The cut-off of C-C, -1 Å, is not a positive distance of at most 4 Å."},
      {"C-C=4.01", "The cut-off of C-C, 4.01 Å, is not a positive distance of at most 4 Å."},
      {"C-C=nan", "The cut-off of C-C, nan Å, is not a positive distance of at most 4 Å."},
      {"C-C=1.8,C-C=1.9", "C-C is given twice; give each pair once."},
      {"O-C=1.6,C-O=1.5", "C-O is given twice; give each pair once."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    try {
      core::parseBondCutoffs(c.text);
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining texts are
      // still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }

  // Cut-offs filled in by hand are checked by the analysis.
  AnalysisOptions options;
  // These bypass the parser and break one rule each: a distance above 4 Å, atomic number 0, the
  // larger atomic number first, and a pair given twice. A reversed pair is refused here, not
  // swapped as the parser does.
  for (const std::vector<core::BondCutoff>& bad : std::vector<std::vector<core::BondCutoff>>{
           {{6, 6, 5.0}}, {{0, 6, 1.5}}, {{8, 6, 1.5}}, {{6, 6, 1.5}, {6, 6, 1.6}}}) {
    options.bondCutoffs = bad;
    // All three entry points have to validate the options themselves, since each can be called
    // without the others.
    EXPECT_THROW(core::analyzeRingPercolation(coronene(), options), std::invalid_argument);
    EXPECT_THROW(core::findShortestPathRings(coronene(), 8, options), std::invalid_argument);
    EXPECT_THROW(core::chemistryCensus(coronene(), options), std::invalid_argument);
  }
}

}  // namespace
}  // namespace tarvelo::test
