// LAMMPS data files, read as ASE's read_lammps_data reads them: atoms in file order, the
// header's box, every axis periodic, elements from the type map, else from the Masses section
// when every mass is an element's, else the type itself.

#include "tarvelo/io/detail/lammps_data_reader.hpp"

#include "tarvelo/io/detail/lammps_box.hpp"
#include "tarvelo/io/detail/lammps_notes.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"
#include "tarvelo/io/detail/text_frames.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tarvelo::core::detail {

namespace {

// ASE's section names; a line that starts with one opens that section.
constexpr std::array<std::string_view, 27> sectionNames{"Atoms",
                                                        "Velocities",
                                                        "Masses",
                                                        "Charges",
                                                        "Ellipsoids",
                                                        "Lines",
                                                        "Triangles",
                                                        "Bodies",
                                                        "Bonds",
                                                        "Angles",
                                                        "Dihedrals",
                                                        "Impropers",
                                                        "Impropers Pair Coeffs",
                                                        "PairIJ Coeffs",
                                                        "Pair Coeffs",
                                                        "Bond Coeffs",
                                                        "Angle Coeffs",
                                                        "Dihedral Coeffs",
                                                        "Improper Coeffs",
                                                        "BondBond Coeffs",
                                                        "BondAngle Coeffs",
                                                        "MiddleBondTorsion Coeffs",
                                                        "EndBondTorsion Coeffs",
                                                        "AngleTorsion Coeffs",
                                                        "AngleAngleTorsion Coeffs",
                                                        "BondBond13 Coeffs",
                                                        "AngleAngle Coeffs"};

// Most of these fields are recognised but not used; headerLine acts on the atom count, the bounds
// and the tilts. A match is a prefix match at the start of the text, so "atoms" does not take
// "atom types".
constexpr std::array<std::string_view, 21> headerFields{"atoms",
                                                        "bonds",
                                                        "angles",
                                                        "dihedrals",
                                                        "impropers",
                                                        "atom types",
                                                        "bond types",
                                                        "angle types",
                                                        "dihedral types",
                                                        "improper types",
                                                        "extra bond per atom",
                                                        "extra angle per atom",
                                                        "extra dihedral per atom",
                                                        "extra improper per atom",
                                                        "extra special per atom",
                                                        "ellipsoids",
                                                        "lines",
                                                        "triangles",
                                                        "bodies",
                                                        "xlo xhi",
                                                        "ylo yhi"};
// Tried after headerFields. The tilt line may be absent, which leaves the tilts at 0 and the cell
// orthogonal; the z bounds are required by readFrame.
constexpr std::array<std::string_view, 2> lastHeaderFields{"zlo zhi", "xy xz yz"};

// Length of the match of a name whose spaces stand for runs of whitespace, at the start of the
// text; 0 when it does not match.
std::size_t matchName(std::string_view text, std::string_view name) {
  // The result counts characters of the text, not of the name: "xlo   xhi" matches "xlo xhi" with
  // length 9. Text after the name is ignored, so callers get a prefix match.
  std::size_t t = 0;
  for (std::size_t n = 0; n < name.size(); ++n) {
    if (name[n] == ' ') {
      if (t >= text.size() || !isPythonSpace(text[t])) return 0;
      while (t < text.size() && isPythonSpace(text[t])) ++t;
    } else {
      if (t >= text.size() || text[t] != name[n]) return 0;
      ++t;
    }
  }
  return t;
}

std::optional<std::string_view> sectionOf(std::string_view line) {
  // The returned view points into the table of literals, so it stays valid after the line is gone.
  for (std::string_view name : sectionNames)
    if (matchName(line, name) > 0) return name;
  return std::nullopt;
}

// re.match("(.*)\s+(field|...)", line): the last whitespace after which a field name starts.
bool headerFieldOf(std::string_view line, std::string_view& field, std::string_view& value) {
  const std::size_t lineEnd = std::min(line.size(), line.find('\n'));
  // Scans backwards for a whitespace followed by a field name. In "0.0 10.5 xlo xhi" the last
  // space leads to "xhi", which is no field; the one before leads to "xlo xhi", and the value is
  // "0.0 10.5". A field name with no whitespace before it is not found.
  for (std::size_t e = lineEnd; e-- > 0;) {
    if (!isPythonSpace(line[e])) continue;
    std::size_t after = e;
    while (after < line.size() && isPythonSpace(line[after])) ++after;
    auto tryField = [&](std::string_view name) {
      if (matchName(line.substr(after), name) == 0) return false;
      field = name;
      value = strip(line.substr(0, e));
      return true;
    };
    for (std::string_view name : headerFields)
      if (tryField(name)) return true;
    for (std::string_view name : lastHeaderFields)
      if (tryField(name)) return true;
  }
  return false;
}

/// Elements with a standard atomic weight: the others (Tc, Pm, Po and the heavier but Th, Pa
/// and U) have only the masses of their isotopes, which files give variously.
bool hasStandardAtomicWeight(std::int32_t z) {
  // Zero and negative numbers fail both ranges, so they are never compared by mass.
  return (z >= 1 && z <= 83 && z != 43 && z != 61) || (z >= 90 && z <= 92);
}

/// The element whose standard atomic weight lies within 0.01 u of `mass` (no two lie within
/// 0.02 u of each other); 0 for none.
std::int32_t elementOfMass(double mass) {
  // The gap between the weights means at most one element can match, so the order of the loop does
  // not matter. A mass of 12.01 finds carbon (12.011) and 1.0 finds hydrogen (1.008), but 13.019,
  // a CH united atom, finds none.
  constexpr double tolerance = 0.01;
  for (std::int32_t z = 1; z < elementCount; ++z)
    if (hasStandardAtomicWeight(z) && std::abs(atomicMass(z) - mass) <= tolerance) return z;
  return 0;
}

// The type is kept as the file gives it, because the element can be settled only once the whole
// file is read: Masses may follow Atoms.
struct ParsedAtom {
  std::int64_t id;
  std::int64_t type;
  Vec3 position;
};

// Reads the file in two stages. readFrame first collects the header and sections into the members,
// whatever order the sections come in, then cross-checks them and builds the frame. The members
// are added to and not cleared, so a reading has to start from a fresh object.
class LammpsDataFrames final : public SingleTextFrame {
 public:
  LammpsDataFrames(std::unique_ptr<LineReader> lines, const ReadOptions& options)
      : SingleTextFrame(std::move(lines)), options_(options) {}

  std::string note() const override { return note_; }

  // Ids in file order: entry i belongs to atom i of the frame, as both are built by walking
  // atoms_. Empty before the file is read.
  std::vector<std::int64_t> atomIds() const override {
    std::vector<std::int64_t> ids;
    ids.reserve(atoms_.size());
    for (const ParsedAtom& atom : atoms_) ids.push_back(atom.id);
    return ids;
  }

  std::optional<CellOrigin> lastCellOrigin() const override {
    // No origin is given until the low bounds of all three axes are known; dereferencing an unset
    // one would be undefined.
    if (!lo_[0] || !lo_[1] || !lo_[2]) return std::nullopt;
    return CellOrigin{{*lo_[0], *lo_[1], *lo_[2]}, false};
  }

  // The file's own type numbers, in the same order as atomIds(), even when an element map or the
  // masses gave the elements.
  std::vector<std::int64_t> atomTypes() const override {
    std::vector<std::int64_t> types;
    types.reserve(atoms_.size());
    for (const ParsedAtom& atom : atoms_) types.push_back(atom.type);
    return types;
  }

 private:
  // Splits into the shared fields_, overwriting what it held. The count must match exactly, and
  // inf or nan is refused here before it can reach a cell vector.
  std::vector<double> numbers(std::string_view value, std::size_t count, std::string_view field) {
    splitFields(value, fields_);
    if (fields_.size() != count)
      failAt(*lines_, "expected " + std::to_string(count) + " numbers before '" + std::string(field) +
                          "', found " + quoted(value));
    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!parseFloat(fields_[i], out[i]))
        failAt(*lines_, "expected a number before '" + std::string(field) + "', found " + quoted(fields_[i]));
      if (!std::isfinite(out[i]))
        failAt(*lines_, "expected a finite box bound before '" + std::string(field) + "', found " +
                            quoted(fields_[i]));
    }
    return out;
  }

  void headerLine(std::string_view line) {
    std::string_view field, value;
    // A line without a known field, such as an ordinary title, is passed over silently. A repeated
    // field overwrites the earlier value.
    if (!headerFieldOf(line, field, value)) return;
    if (field == "atoms") {
      std::int64_t n = 0;
      if (!parseInt(value, n))
        failAt(*lines_, "expected the number of atoms before 'atoms', found " + quoted(value));
      atomCount_ = n;
    } else if (field == "xlo xhi" || field == "ylo yhi" || field == "zlo zhi") {
      const auto bounds = numbers(value, 2, field);
      // The first letter gives the axis: 'x' is 0, 'y' is 1 and 'z' is 2, so "ylo yhi" fills
      // lo_[1] and hi_[1]. Both bounds are set together, which readFrame relies on when it checks
      // lo_ alone.
      const int axis = field[0] - 'x';
      lo_[axis] = bounds[0];
      hi_[axis] = bounds[1];
    } else if (field == "xy xz yz") {
      const auto tilts = numbers(value, 3, field);
      tilt_ = {tilts[0], tilts[1], tilts[2]};
    }
  }

  /// The style given or named on the Atoms line ("Atoms # full", as LAMMPS writes it); empty
  /// when neither says, to be told by the first atom line.
  std::string styleOf(std::string_view sectionLine) const {
    // Needs the line as read, with its '#' part. The caller's style wins over the one named in the
    // file.
    if (!options_.atomStyle.empty()) return options_.atomStyle;
    const std::size_t hash = sectionLine.find('#');
    if (hash == std::string_view::npos) return {};
    const std::string_view hint = strip(sectionLine.substr(hash + 1));
    // Only the first word of the hint counts: "Atoms # full extra" gives "full". A bare '#' gives
    // an empty style, as if there were no hint.
    return std::string(hint.substr(0, hint.find_first_of(" \t")));
  }

  /// The one style whose lines have `fields` fields: 5 or 8 only atomic, 7 or 10 only full. Other
  /// counts fit several styles (6 or 9: charge and molecular) or none; they are read as full, as
  /// ASE does, which fails with the count found.
  static std::string styleOfFieldCount(std::size_t fields) {
    // Five fields are id, type, x, y, z; seven add a molecule id and a charge. Three image flags
    // make these 8 and 10.
    if (fields == 5 || fields == 8) return "atomic";
    return "full";
  }

  // Field i of the line last split into fields_, counted from 0; the messages count from 1. A
  // field that is absent fails like one that does not parse.
  std::int64_t integer(std::size_t i, const char* what) {
    std::int64_t value = 0;
    if (i >= fields_.size())
      failAt(*lines_, std::string("expected ") + what + " in field " + std::to_string(i + 1));
    if (!parseInt(fields_[i], value))
      failAt(*lines_, std::string("expected ") + what + " in field " + std::to_string(i + 1) + ", found " +
                          quoted(fields_[i]));
    return value;
  }

  double real(std::size_t i, const char* what) {
    double value = 0.0;
    if (i >= fields_.size())
      failAt(*lines_, std::string("expected ") + what + " in field " + std::to_string(i + 1));
    if (!parseFloat(fields_[i], value))
      failAt(*lines_, std::string("expected ") + what + " in field " + std::to_string(i + 1) + ", found " +
                          quoted(fields_[i]));
    return value;
  }

  void atomLine() {
    ParsedAtom atom{integer(0, "an atom id"), 0, {}};
    const std::size_t n = fields_.size();
    // The first atom line settles an unnamed style for the whole section, so a later line that
    // does not fit it fails instead of being read with another layout.
    if (style_.empty()) style_ = styleOfFieldCount(n);
    // For molecule and charge, 0 means the style has no such column; that works because field 0 is
    // the atom id in each layout.
    std::size_t typeField = 0, positionField = 0, imageField = 0, charge = 0, molecule = 0;
    if (style_ == "full" && (n == 7 || n == 10)) {
      // For "1 1 2 -0.5 0 0 0" this takes type 2 from field 2, the charge from field 3 and the
      // position from fields 4 to 6. imageField is the index just past the coordinates.
      molecule = 1, typeField = 2, charge = 3, positionField = 4, imageField = 7;
    } else if (style_ == "atomic" && (n == 5 || n == 8)) {
      typeField = 1, positionField = 2, imageField = 5;
    } else if ((style_ == "molecular" || style_ == "bond" || style_ == "angle") && (n == 6 || n == 9)) {
      molecule = 1, typeField = 2, positionField = 3, imageField = 6;
    } else if (style_ == "charge" && (n == 6 || n == 9)) {
      typeField = 1, charge = 2, positionField = 3, imageField = 6;
    } else if (style_ == "full" || style_ == "atomic" || style_ == "molecular" || style_ == "bond" ||
               style_ == "angle" || style_ == "charge") {
      // A known style with the wrong number of fields is an error in the file; a style without a
      // layout above is merely not read here, so it is reported as unsupported instead.
      failAt(*lines_,
             "expected an atom line of atom style '" + style_ + "', found " + std::to_string(n) + " fields");
    } else {
      unsupportedAt(*lines_, "the atom style " + quoted(style_));
    }
    atom.type = integer(typeField, "an atom type");
    atom.position = {real(positionField, "a coordinate"), real(positionField + 1, "a coordinate"),
                     real(positionField + 2, "a coordinate")};
    // Called for the check alone: the molecule id and the charge must parse, but their values are
    // dropped.
    if (molecule > 0) integer(molecule, "a molecule id");
    if (charge > 0) real(charge, "a charge");
    // With 7 full-style fields there is nothing at index 7; with 10, fields 7 to 9 are image
    // flags. They are checked and counted but do not move the atom, whose position stays as
    // written.
    if (n > imageField) {
      for (std::size_t k = 0; k < 3; ++k) integer(imageField + k, "an image flag");
      ++withImages_;
    }
    if (!seenIds_.insert(atom.id).second) unsupportedAt(*lines_, "a repeated atom id");
    // Tested before the atom is stored, so a surplus atom is reported at its own line. Too few
    // atoms can be noticed only at the end of the file.
    if (atomCount_ && static_cast<std::int64_t>(atoms_.size()) >= *atomCount_)
      failAt(*lines_, "expected " + std::to_string(*atomCount_) + " atoms as the header says, found more");
    atoms_.push_back(atom);
    types_.insert(atom.type);
  }

  // Works on fields_, which readFrame has just split. Lines of sections not named here are skipped
  // unchecked.
  void sectionLine() {
    if (section_ == "Atoms") {
      atomLine();
    } else if (section_ == "Velocities") {
      // The velocities themselves are not kept; the id is, so that readFrame can tell whether an
      // atom lacks one.
      const std::int64_t id = integer(0, "an atom id");
      for (std::size_t k = 1; k <= 3; ++k) real(k, "a velocity");
      velocityIds_.insert(id);
    } else if (section_ == "Masses") {
      const std::int64_t type = integer(0, "an atom type");
      masses_[type] = real(1, "a mass");
    } else if (section_ == "Bonds" || section_ == "Angles" || section_ == "Dihedrals") {
      // Index of the last atom id: a bond line is id, type and two atoms (fields 2 to 3), an angle
      // has three (2 to 4) and a dihedral four (2 to 5).
      const std::size_t last = section_ == "Bonds" ? 3 : section_ == "Angles" ? 4 : 5;
      integer(1, "a type");
      for (std::size_t k = 2; k <= last; ++k) {
        const std::int64_t id = integer(k, "an atom id");
        // The ids cannot be checked yet, as Atoms may come later. The line number goes with each
        // so that the late error still points at the right line.
        referencedIds_.push_back({id, lines_->lineNumber()});
      }
    }
  }

  void readFrame(Structure& frame) override {
    std::string_view line;
    bool first = true;
    bool header = true;
    while (lines_->next(line)) {
      std::string_view text = line;
      // The first line is taken whole: it is neither cut at '#' nor skipped when blank, unlike the
      // lines after it.
      if (!first) {
        text = strip(text.substr(0, text.find('#')));
        if (text.empty()) continue;
      }
      first = false;
      // Tested on each remaining line, so a section lasts until the next section name; blank lines
      // do not end it.
      if (const auto section = sectionOf(text)) {
        section_ = std::string(*section);
        // The header ends for good at the first section name: bounds or counts written after it
        // are not picked up.
        header = false;
        if (section_ == "Atoms") {
          if (sawAtoms_) unsupportedAt(*lines_, "a second Atoms section");
          sawAtoms_ = true;
          // Passes line and not text, because text has lost the '#' part that names the style.
          style_ = styleOf(line);
        }
        continue;
      }
      if (header) headerLine(text);
      if (!section_.empty()) {
        // fields_ holds views into the current line, so it is split anew for each one and must not
        // be used after the next is read.
        splitFields(text, fields_);
        sectionLine();
      }
    }
    // These presence checks come first because the code below dereferences the count and the
    // bounds.
    if (!atomCount_) failAtEnd(*lines_, "a header line giving the number of atoms ('N atoms')");
    for (int axis = 0; axis < 3; ++axis)
      if (!lo_[axis])
        failAtEnd(*lines_, std::string("a header line '") + static_cast<char>('x' + axis) + "lo " +
                               static_cast<char>('x' + axis) + "hi'");
    if (static_cast<std::int64_t>(atoms_.size()) != *atomCount_)
      failAtEnd(*lines_, std::to_string(*atomCount_) +
                             " atom lines in the Atoms section as the header says, found " +
                             std::to_string(atoms_.size()));
    // Image flags on some lines and not on others would mean that the lines follow different
    // layouts.
    if (withImages_ != 0 && withImages_ != atoms_.size())
      failAtEnd(*lines_, "image flags on every atom line or on none, found them on " +
                             std::to_string(withImages_) + " of " + std::to_string(atoms_.size()));
    for (const auto& [id, lineNumber] : referencedIds_)
      if (!seenIds_.count(id))
        failAt(lineNumber, lines_->path(), "expected the id of an atom, found " + std::to_string(id));
    // A file without velocity lines passes; once there is one, each atom needs its own.
    if (!velocityIds_.empty())
      for (const auto& atom : atoms_)
        if (!velocityIds_.count(atom.id))
          failAtEnd(*lines_, "a velocity for atom " + std::to_string(atom.id) + " in the Velocities section");
    // Ensures a mass for each type in use whenever there are any masses, so the at() lookup in
    // elementsOfMasses cannot throw.
    if (!masses_.empty())
      for (std::int64_t type : types_)
        if (!masses_.count(type))
          failAtEnd(*lines_, "a mass for atom type " + std::to_string(type) + " in the Masses section");
    // Must run after the checks above. Besides its result it sets note_, also when an element map
    // is given.
    const std::map<std::int64_t, std::int32_t> massElements = elementsOfMasses();

    resetFrame(frame);
    // Filled by position, in the order of the members of LammpsBox: low and high bound per axis,
    // then xy, xz, yz.
    LammpsBox box{*lo_[0], *hi_[0], *lo_[1], *hi_[1], *lo_[2], *hi_[2], tilt_[0], tilt_[1], tilt_[2]};
    frame.cell = cellOfDataBox(box);
    // Set after the cell is assigned, since the assignment replaces the whole cell, its
    // periodicity included.
    frame.cell.pbc = {true, true, true};
    frame.atoms.reserve(atoms_.size());
    for (const auto& atom : atoms_) {
      int z = 0;
      // Non-empty only when there is no element map and each type in use matched an element, so
      // at() finds any atom's type.
      if (!massElements.empty()) {
        z = massElements.at(atom.type);
      } else if (options_.typeElements.empty()) {
        z = elementOfType(atom.type, {});
        if (z < 0)
          throw UnsupportedFeature("'" + lines_->path() + "': atom type " + std::to_string(atom.type) +
                                   " without a type map is not read natively.");
      } else if (atom.type >= 1 && atom.type <= static_cast<std::int64_t>(options_.typeElements.size())) {
        // Types count from 1 and the map from 0: type 1 takes entry 0. With a map of two elements,
        // type 3 ends in the error below, as do 0 and negative types.
        z = options_.typeElements[static_cast<std::size_t>(atom.type - 1)];
      } else {
        throw FormatError("'" + lines_->path() + "': atom type " + std::to_string(atom.type) +
                          " has no element in the type map.");
      }
      // Positions are not shifted by the low bounds; lastCellOrigin() reports where the cell
      // begins.
      frame.atoms.push_back({z, atom.position});
    }
  }

  /// With an element map, says in note_ of each mapped type whose mass is far from its element's
  /// standard atomic weight (hydrogens mapped as oxygens): one sentence a line.
  void checkMassesOfMap() {
    constexpr double tolerance = 1.5;  // u: no isotope or united atom strays this far
    for (std::int64_t type : types_) {
      const auto mass = masses_.find(type);
      // A type outside the map is skipped here without a word, because readFrame fails on it when
      // it assigns the elements.
      if (mass == masses_.end() || type < 1 || type > static_cast<std::int64_t>(options_.typeElements.size())) continue;
      const std::int32_t z = options_.typeElements[static_cast<std::size_t>(type - 1)];
      // A mass of 1.008 mapped to oxygen is 14.991 off and is noted; deuterium (2.014) mapped to
      // hydrogen is 1.006 off and passes.
      if (!hasStandardAtomicWeight(z) || std::abs(atomicMass(z) - mass->second) <= tolerance) continue;
      const auto shown = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return std::string(text);
      };
      note_ += (note_.empty() ? "" : "\n") + std::string("LAMMPS atom type ") + std::to_string(type) + " of '" +
               lines_->path() + "' has the mass " + shown(mass->second) + ", but the element map names " +
               elementOf(z).symbol + ", whose standard atomic weight is " + shown(atomicMass(z)) +
               "; check the element map";
    }
  }

  /// Without an element map, the element of every atom type in use from its mass, when each of
  /// them has one; empty otherwise. Says which in note_.
  std::map<std::int64_t, std::int32_t> elementsOfMasses() {
    std::map<std::int64_t, std::int32_t> elements;
    // With a map the masses serve only as a check: the result stays empty and readFrame takes the
    // elements from the map.
    if (!options_.typeElements.empty()) checkMassesOfMap();
    if (!options_.typeElements.empty() || masses_.empty()) return elements;
    std::string named;
    // types_ is ordered, so the note lists the types in ascending order, as in "1=C,2=H".
    for (std::int64_t type : types_) {
      const std::int32_t z = elementOfMass(masses_.at(type));
      // All or nothing: a single unmatched mass discards the elements found so far and leaves
      // note_ unset, so real elements are not mixed with type numbers read as elements.
      if (z == 0) return {};
      elements[type] = z;
      named += (named.empty() ? "" : ",") + std::to_string(type) + "=" + elementOf(z).symbol;
    }
    note_ = std::string(elementsFromMassesNote) + lines_->path() + "' are taken from their masses: " +
            named;
    return elements;
  }

  ReadOptions options_;
  std::string note_;
  bool sawAtoms_ = false;
  // Empty until the first section name, which is how readFrame knows that there are no section
  // lines to parse yet.
  std::string section_;
  std::string style_;
  std::vector<std::string_view> fields_;
  std::optional<std::int64_t> atomCount_;
  // Unset means that the header line has not been seen, which a bound of 0 could not express.
  std::array<std::optional<double>, 3> lo_, hi_;
  std::array<double, 3> tilt_{0, 0, 0};
  std::vector<ParsedAtom> atoms_;
  std::unordered_set<std::int64_t> seenIds_;
  std::unordered_set<std::int64_t> velocityIds_;
  std::unordered_map<std::int64_t, double> masses_;
  // The types that atoms use; types with a mass but no atom are left out of the mass checks.
  std::set<std::int64_t> types_;
  std::size_t withImages_ = 0;
  std::vector<std::pair<std::int64_t, std::uint64_t>> referencedIds_;
};

}  // namespace

std::unique_ptr<FrameSource> lammpsDataFrames(std::unique_ptr<LineReader> lines, const ReadOptions& options) {
  // The source takes over the line reader and keeps its own copy of the options, so the caller's
  // need not outlive the call.
  return std::make_unique<LammpsDataFrames>(std::move(lines), options);
}

}  // namespace tarvelo::core::detail
