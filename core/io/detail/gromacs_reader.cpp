// GROMACS .gro files, read as ASE's read_gromacs reads them: fixed columns, nm to Å, the
// element from the atom name by ASE's guess, and the box from the last line. A file of several
// frames (as gmx trjconv writes them), which ASE cannot read, is read frame by frame.

#include "tarvelo/io/detail/gromacs_reader.hpp"

#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/trajectory_formats.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"
#include "tarvelo/io/detail/text_frames.hpp"
#include "tarvelo/io/unsupported_feature.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace tarvelo::core::detail {

namespace {

// Python's line[begin:end] of an ASCII line.
std::string_view columns(std::string_view line, std::size_t begin, std::size_t end) {
  if (begin >= line.size()) return {};
  return line.substr(begin, std::min(end, line.size()) - begin);
}

class GromacsFrames final : public TextFrames {
 public:
  using TextFrames::TextFrames;

  bool next(Structure& frame) override {
    if (done_) return false;
    std::string_view line;
    if (!lines_->next(line)) {
      if (frames_ == 0) failAtEnd(*lines_, "the title line");
      done_ = true;
      return false;
    }
    const std::uint64_t titleLine = lines_->lineNumber();
    if (!lines_->next(line)) {
      if (frames_ > 0) failAt(titleLine, lines_->path(), afterBox);
      failAtEnd(*lines_, "the number of atoms");
    }
    std::int64_t count = 0;
    if (!parseInt(line, count)) {
      if (frames_ > 0) failAt(titleLine, lines_->path(), afterBox);
      failAt(*lines_, "expected the number of atoms, found " + quoted(strip(line)));
    }
    if (count < 0) failAt(*lines_, "expected a number of atoms, found " + std::to_string(count));
    if (static_cast<std::uint64_t>(count) >= lines_->bytesLeft())
      failBeyondEnd(*lines_,
             "the number of atoms " + std::to_string(count) + " is more than the rest of the file can hold");

    requireMemoryFor(*lines_, count);
    resetFrame(frame);
    // Through a pipe nothing bounds the count: the atoms are held only as their lines arrive.
    frame.atoms.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, std::int64_t{1} << 20)));
    std::int64_t withVelocity = 0;
    residues_.reset();
    for (std::int64_t i = 0; i < count; ++i) {
      if (!lines_->next(line))
        failAtEnd(*lines_, std::to_string(count) + " atom lines and the box line, found " +
                               std::to_string(i) + " atom lines");
      for (char c : line)
        if (static_cast<unsigned char>(c) >= 0x80) unsupportedAt(*lines_, "a character outside ASCII");
      if (i == 0) width_ = fieldWidth(line);
      try {
        frame.atoms.push_back(atomOf(line, withVelocity));
        residues_.add(frame.atoms, columns(line, 0, 10), strip(columns(line, 10, 15)));
      } catch (const UnsupportedFeature&) {
        throw;
      } catch (const std::runtime_error&) {
        // The box line read as an atom: the atoms stop before the header's count.
        const std::uint64_t at = lines_->lineNumber();
        std::string_view after;
        if (!lines_->next(after) && i > 0)
          failAt(at, lines_->path(),
                 "the file holds " + std::to_string(i) + (i == 1 ? " atom" : " atoms") + ", the header says " +
                     std::to_string(count));
        throw;
      }
    }
    residues_.finish(frame.atoms);
    noteUnnamed(frame.atoms);
    if (withVelocity != 0 && withVelocity != count)
      failAt(*lines_, "expected velocities for every atom or for none, found " +
                          std::to_string(withVelocity) + " of " + std::to_string(count));

    if (!lines_->next(line))
      failAtEnd(*lines_, "the box line after " + std::to_string(count) + " atom lines");
    readBox(line, frame.cell);
    ++frames_;
    // What follows is the end of the file or the next frame (gmx trjconv writes several).
    std::string_view rest;
    bool blank = false;
    while (lines_->next(rest)) {
      if (!strip(rest).empty()) {
        lines_->putBack();
        return true;
      }
      blank = true;
    }
    // ASE takes the last line for the box, blank or not.
    if (blank && frames_ == 1) unsupportedAt(*lines_, "a blank line after the box line");
    done_ = true;
    return true;
  }

  double fractionRead() const override { return done_ ? 1.0 : lines_->fractionRead(); }
  std::string note() const override { return note_; }
  // Every frame carries its atoms and its box: a frame is read alike wherever reading starts.
  void seekFrame(const FramePosition& position) override {
    TextFrames::seekFrame(position);
    done_ = false;
  }

 private:
  double coordinate(std::string_view text, const char* what) {
    double value = 0.0;
    if (!parseFloat(text, value))
      failAt(*lines_, std::string("expected ") + what + ", found " + quoted(strip(text)));
    return value;
  }

  /// The width of the coordinate fields, as GROMACS reads it: the distance between the decimal
  /// points of the first atom line's first two coordinates (8 as written by default, more with
  /// gmx -ndec). 8 when the line does not show it.
  static std::size_t fieldWidth(std::string_view line) {
    const std::size_t first = line.find('.', 20);
    if (first == std::string_view::npos) return 8;
    const std::size_t second = line.find('.', first + 1);
    if (second == std::string_view::npos || second - first < 5) return 8;
    return second - first;
  }

  /// Coordinate `k` (x, y, z) of the atom line, in Å.
  double coordinateOf(std::string_view line, std::size_t k) {
    static constexpr const char* names[] = {"an x", "a y", "a z"};
    const std::string_view text = columns(line, 20 + k * width_, 20 + (k + 1) * width_);
    double value = 0.0;
    if (!parseFloat(text, value))
      failAt(*lines_, std::string("expected ") + names[k] + " coordinate in columns " +
                          std::to_string(21 + k * width_) + "-" + std::to_string(20 + (k + 1) * width_) +
                          ", found " + quoted(strip(text)));
    return value * toAngstrom_;
  }

  Atom atomOf(std::string_view line, std::int64_t& withVelocity) {
    Atom atom;
    const std::size_t w = width_;
    atom.position = {coordinateOf(line, 0), coordinateOf(line, 1), coordinateOf(line, 2)};
    // ASE fills a velocity component by component and fails on a value after a missing one.
    bool missing = false;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view v = strip(columns(line, 20 + (3 + k) * w, 20 + (4 + k) * w));
      if (v.empty()) {
        missing = true;
      } else {
        if (missing) failAt(*lines_, "expected no velocity component after a missing one");
        coordinate(v, "a velocity component");
      }
    }
    if (!missing) ++withVelocity;
    std::int64_t residue = 0;
    if (!parseInt(columns(line, 0, 5), residue))
      failAt(*lines_,
             "expected a residue number in columns 1-5, found " + quoted(strip(columns(line, 0, 5))));
    const std::string_view name = strip(columns(line, 11, 16)).substr(0, 2);
    if (name.empty()) failAt(*lines_, "expected an atom name in columns 12-16");
    int z = atomicNumberOfExactSymbol(name);
    if (z < 0) z = atomicNumberOfExactSymbol(name.substr(0, 1));
    if (z < 0) z = atomicNumberOfExactSymbol(name.substr(name.size() - 1));
    atom.atomicNumber = z < 0 ? 0 : z;
    return atom;
  }

  void readBox(std::string_view line, Cell& cell) {
    std::vector<std::string_view> fields;
    splitFields(line, fields);
    std::vector<double> box;
    for (std::string_view f : fields) {
      double value = 0.0;
      if (!parseFloat(f, value)) {
        // GROMACS writes each component as %10.5f: a wide one touches the one before.
        if (splitFusedBox(f, box)) continue;
        failAt(*lines_, "expected the box vectors, found " + quoted(f));
      }
      if (!std::isfinite(value))
        failAt(*lines_, "expected a finite box vector component, found " + quoted(f));
      box.push_back(value);
    }
    if (box.size() < 3) return;  // ASE: no cell, not periodic
    double m[9] = {box[0], 0, 0, 0, box[1], 0, 0, 0, box[2]};
    if (box.size() >= 9) {
      const int flat[6] = {1, 2, 3, 5, 6, 7};
      for (int k = 0; k < 6; ++k) m[flat[k]] = box[3 + k];
    }
    cell.a = Vec3{m[0], m[1], m[2]} * toAngstrom_;
    cell.b = Vec3{m[3], m[4], m[5]} * toAngstrom_;
    cell.c = Vec3{m[6], m[7], m[8]} * toAngstrom_;
    cell.pbc = {true, true, true};
  }

  /// Numbers of five decimals written without a space between them ("-100.00000-100.00000"),
  /// appended to `box`; false when `field` is not made of such numbers.
  bool splitFusedBox(std::string_view field, std::vector<double>& box) const {
    std::vector<double> found;
    std::size_t at = 0;
    while (at < field.size()) {
      const std::size_t point = field.find('.', at);
      if (point == std::string_view::npos || point + 6 > field.size()) return false;
      double value = 0.0;
      const std::string_view number = field.substr(at, point + 6 - at);
      if (!parseFloat(number, value) || !std::isfinite(value)) return false;
      found.push_back(value);
      at = point + 6;
    }
    if (found.size() < 2) return false;
    box.insert(box.end(), found.begin(), found.end());
    return true;
  }

  /// Says once, for the first frame, that atom names name no element (VMD writes 1, 2, 3).
  void noteUnnamed(const std::vector<Atom>& atoms) {
    if (frames_ != 0 || atoms.empty()) return;
    const auto unnamed = static_cast<std::size_t>(
        std::count_if(atoms.begin(), atoms.end(), [](const Atom& atom) { return atom.atomicNumber == 0; }));
    if (unnamed == 0) return;
    note_ = "the atom names of " + std::to_string(unnamed) + " of the " + std::to_string(atoms.size()) +
            " atoms of '" + lines_->path() +
            "' name no element, so those atoms are analysed as no element; give a file that names the elements "
            "(extended XYZ, PDB, a LAMMPS data file) as the topology (--topology, topology= in Python)";
  }

  /// A single-atom residue whose atom name is a two-letter element (CL, NA, MG, ZN) is that
  /// element, as MDAnalysis guesses it: an ion. In a residue of several atoms the name's first
  /// letter is the element (CA, the alpha carbon), as ASE guesses it.
  class SingleAtomResidues {
   public:
    void reset() {
      key_.clear();
      alone_ = false;
      element_ = -1;
    }
    /// Called after the atom of this residue key and name was added to `atoms`.
    void add(std::vector<Atom>& atoms, std::string_view key, std::string_view name) {
      const bool newResidue = atoms.size() == 1 || key != key_;
      if (newResidue) settle(atoms, atoms.size() - 1);
      alone_ = newResidue;
      key_.assign(key);
      element_ = -1;
      if (name.size() == 2 && std::isalpha(static_cast<unsigned char>(name[1]))) {
        const char symbol[2] = {name[0], static_cast<char>(std::tolower(static_cast<unsigned char>(name[1])))};
        element_ = atomicNumberOfExactSymbol(std::string_view(symbol, 2));
      }
    }
    void finish(std::vector<Atom>& atoms) { settle(atoms, atoms.size()); }

   private:
    /// The atom before `next` ends its residue.
    void settle(std::vector<Atom>& atoms, std::size_t next) {
      if (alone_ && element_ > 0 && next >= 1) atoms[next - 1].atomicNumber = element_;
    }
    std::string key_;
    bool alone_ = false;  ///< the last atom began its residue
    int element_ = -1;    ///< the element its name spells in two letters; -1 for none
  };

  static constexpr const char* afterBox =
      "expected the end of the file or a next frame (a title line and a number of atoms) after the box line (is "
      "the number of atoms right?)";

  bool done_ = false;
  const double toAngstrom_ = angstromsPerLengthOf("gromacs");  ///< .gro lengths are in nm
  std::size_t width_ = 8;  ///< of a coordinate field, from the first atom line
  SingleAtomResidues residues_;
  std::string note_;
};

}  // namespace

std::unique_ptr<FrameSource> gromacsFrames(std::unique_ptr<LineReader> lines) {
  return std::make_unique<GromacsFrames>(std::move(lines));
}

}  // namespace tarvelo::core::detail
