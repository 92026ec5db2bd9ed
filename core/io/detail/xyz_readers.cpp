// Extended XYZ (ASE's "extxyz", the default for *.xyz) and plain XYZ (ASE's "xyz").

#include "tarvelo/io/detail/xyz_readers.hpp"

#include "tarvelo/io/detail/extxyz_comment.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"
#include "tarvelo/io/detail/text_frames.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tarvelo::core::detail {

namespace {

// Room reserved ahead of the atom lines; a count that the lines do not back only costs growth.
constexpr std::int64_t largestReserve = 1 << 20;

// Reads the atom count line; false at the end of the frames. ASE's extended-XYZ reader ends at
// a blank line; its plain reader takes a blank line as a bad count.
bool readAtomCount(LineReader& lines, bool blankEnds, std::int64_t& count) {
  // On true the reader stands before the comment line, which next(), skip() and cut() then take
  // themselves.
  std::string_view line;
  if (!lines.next(line)) return false;
  if (strip(line).empty()) {
    if (blankEnds) return false;
    failAt(lines, "expected an atom count, found a blank line");
  }
  if (!parseInt(line, count)) failAt(lines, "expected an atom count, found " + quoted(strip(line)));
  // Python's range() of a negative count is empty.
  count = std::max<std::int64_t>(count, 0);
  // A frame needs at least one line of at least one byte per atom, after the comment line.
  if (count > 0 && static_cast<std::uint64_t>(count) >= lines.bytesLeft())
    failBeyondEnd(lines, "the atom count " + std::to_string(count) + " is more than the rest of the file can hold");
  return true;
}

// Passes over the comment and atom lines of one frame without parsing them; false at the end.
bool skipFrame(LineReader& lines, bool blankEnds) {
  std::int64_t count = 0;
  if (!readAtomCount(lines, blankEnds, count)) return false;
  // The comment line is counted with the atoms: 3 atoms make 4 lines to pass.
  const auto wanted = static_cast<std::uint64_t>(count) + 1;
  const std::uint64_t skipped = lines.skipLines(wanted);
  // The comment line is taken off the number reported: 3 of 4 lines passed means 2 atom lines
  // found. With no line passed the unsigned subtraction would wrap round, hence the separate case
  // for 0.
  if (skipped < wanted)
    failAtEnd(lines, std::to_string(count) + " atom lines in this frame, found " +
                         std::to_string(skipped == 0 ? 0 : skipped - 1));
  return true;
}

// Remembers the last symbol looked up, so a run of atoms of one element costs a string comparison
// each instead of a table lookup. It holds one entry: a file that alternates O and H looks up
// every time.
class SymbolCache {
 public:
  int atomicNumber(std::string_view symbol, const LineReader& lines) {
    if (symbol == last_) return lastNumber_;
    const int z = atomicNumberOfSymbol(symbol);
    if (z < 0) failAt(lines, "expected an element symbol, found " + quoted(symbol));
    // Stored only after the symbol has proved to be an element, so a refused one is not answered
    // from here later. The copy keeps the entry independent of the line that the view points into.
    last_.assign(symbol);
    lastNumber_ = z;
    return z;
  }

 private:
  std::string last_;
  int lastNumber_ = 0;
};

// Reads frames whose columns are declared in their own comment line. For each frame next() has
// layOutColumns() turn the declared properties into a type per column and the indices of the
// columns it wants, then walks the atom lines by them. The layout is rebuilt for each frame, since
// two frames of one file may declare different columns; only the symbol cache carries over.
class ExtxyzFrames final : public TextFrames {
 public:
  using TextFrames::TextFrames;

  bool next(Structure& frame) override {
    std::int64_t count = 0;
    if (!readAtomCount(*lines_, true, count)) return false;
    requireMemoryFor(*lines_, count);
    std::string_view line;
    if (!lines_->next(line))
      failAtEnd(*lines_, "the comment line of a frame of " + std::to_string(count) + " atoms");
    const ExtxyzComment comment = parseExtxyzComment(line, *lines_, count);
    // Has to come before the atom lines: types_ and the column indices still describe the previous
    // frame until then.
    layOutColumns(comment);
    time_ = comment.time;

    resetFrame(frame);
    frame.atoms.reserve(static_cast<std::size_t>(std::min(count, largestReserve)));
    for (std::int64_t i = 0; i < count; ++i) {
      if (!lines_->next(line))
        failAtEnd(*lines_, std::to_string(count) + " atom lines in this frame, found " + std::to_string(i));
      splitFields(line, fields_);
      // Only too few fields are refused; fields past the declared columns are ignored. With
      // species:S:1:pos:R:3 a line needs 4 fields, and a fifth is not looked at.
      if (fields_.size() < types_.size())
        failAt(*lines_, "expected " + std::to_string(types_.size()) + " fields for the properties " +
                            propertyText_ + ", found " + std::to_string(fields_.size()));
      Atom atom;
      for (std::size_t c = 0; c < types_.size(); ++c) {
        const char type = types_[c];
        if (type == 'R') {
          double value = 0.0;
          if (!parseFloat(fields_[c], value))
            failAt(*lines_, "expected a real number in column " + std::to_string(c + 1) + ", found " +
                                quoted(fields_[c]));
          // With pos starting at column 1, columns 1, 2 and 3 give axis 0, 1 and 2, so x, y and z.
          if (static_cast<int>(c) >= posColumn_ && static_cast<int>(c) < posColumn_ + 3) {
            const int axis = static_cast<int>(c) - posColumn_;
            (axis == 0 ? atom.position.x : axis == 1 ? atom.position.y : atom.position.z) = value;
          }
        } else if (type == 'I') {
          std::int64_t value = 0;
          if (!parseInt(fields_[c], value))
            failAt(*lines_, "expected an integer in column " + std::to_string(c + 1) + ", found " +
                                quoted(fields_[c]));
          if (static_cast<int>(c) == zColumn_) {
            // ASE fails on numbers past its element table too.
            if (value < 0 || value >= elementCount)
              failAt(*lines_, "expected an atomic number from 0 to " + std::to_string(elementCount - 1) +
                                  " in column " + std::to_string(c + 1) + ", found " + quoted(fields_[c]));
            atom.atomicNumber = static_cast<std::int32_t>(value);
          } else if (static_cast<int>(c) >= posColumn_ && static_cast<int>(c) < posColumn_ + 3) {
            const int axis = static_cast<int>(c) - posColumn_;
            (axis == 0   ? atom.position.x
             : axis == 1 ? atom.position.y
                         : atom.position.z) = static_cast<double>(value);
          }
        }
      }
      // An atomic-number column wins over the species, as in ASE.
      if (speciesColumn_ >= 0 && zColumn_ < 0)
        atom.atomicNumber = symbols_.atomicNumber(fields_[speciesColumn_], *lines_);
      frame.atoms.push_back(atom);
    }
    // Done once the atoms are read, because the line looked at is the one after them. Left in
    // place, a VEC line would be taken for the next frame's atom count and refused with a
    // misleading message.
    checkNoCellVectors();
    // The nine numbers go three by three into the vectors: m[3], m[4] and m[5] are the components
    // of b. Without a lattice the cell stays as resetFrame left it.
    if (comment.lattice) {
      const auto& m = *comment.lattice;
      frame.cell.a = {m[0], m[1], m[2]};
      frame.cell.b = {m[3], m[4], m[5]};
      frame.cell.c = {m[6], m[7], m[8]};
    }
    // Flags are replaced only if the comment line yields them; otherwise those left by resetFrame
    // stand.
    if (comment.pbc) frame.cell.pbc = *comment.pbc;
    ++frames_;
    return true;
  }

  FrameTime lastFrameTime() const override { return {std::nullopt, time_}; }

  // Uses up the same lines as next(), including the look at the line after the atoms, so both can
  // be mixed on one source. The comment line is not parsed, so time_ still belongs to the last
  // frame that next() read.
  bool skip() override {
    if (!skipFrame(*lines_, true)) return false;
    checkNoCellVectors();
    ++frames_;
    return true;
  }

  // Finds where the frame ends from its count alone; the lines are parsed later by a second
  // ExtxyzFrames made over them. The result of skipLines is not examined, so a frame that the file
  // ends inside is still cut and its building reports the missing lines.
  std::unique_ptr<FrameCut> cut() override {
    return cutLines(
        [&](TextCut& cut) {
          std::int64_t count = 0;
          if (!readAtomCount(*lines_, true, count)) return false;
          lines_->skipLines(static_cast<std::uint64_t>(count) + 1);
          // A VEC line after the atoms goes with the frame, whose reader refuses it there.
          try {
            std::string_view line;
            // A line that is not VEC is the next frame's count and goes back; a VEC line stays
            // used up and so falls within this cut.
            if (lines_->next(line) && !startsWithVec(line)) lines_->putBack();
          } catch (const UnsupportedFeature&) {
            // In next() this look ahead is part of reading the frame, so an exception it raises is
            // kept with the cut rather than thrown from cut().
            cut.after = std::current_exception();
          }
          return true;
        },
        [](std::unique_ptr<LineReader> lines) { return std::make_unique<ExtxyzFrames>(std::move(lines)); });
  }

 private:
  // From species:S:1:pos:R:3:forces:R:3 this makes types_ S followed by six R, speciesColumn_ 0
  // and posColumn_ 1. Forces get no index of their own, but their columns still count towards the
  // fields a line must have.
  void layOutColumns(const ExtxyzComment& comment) {
    types_.clear();
    speciesColumn_ = zColumn_ = posColumn_ = -1;
    propertyText_.clear();
    for (const auto& property : comment.properties) {
      // The columns laid out so far give the index of this property's first one, so it must be
      // taken before types_ grows below.
      const int column = static_cast<int>(types_.size());
      if (property.name == "species") {
        if (property.type != 'S' || property.columns != 1)
          unsupportedAt(*lines_, "a species property not of type S:1");
        speciesColumn_ = column;
      } else if (property.name == "Z") {
        if (property.type != 'I' || property.columns != 1)
          unsupportedAt(*lines_, "a Z property not of type I:1");
        zColumn_ = column;
      } else if (property.name == "pos") {
        if ((property.type != 'R' && property.type != 'I') || property.columns != 3)
          unsupportedAt(*lines_, "a pos property not of type R:3");
        posColumn_ = column;
      } else if (property.name == "move_mask" && property.columns != 1 && property.columns != 3) {
        // The mask's values are not used; only its width is checked.
        unsupportedAt(*lines_, "a move_mask property of " + std::to_string(property.columns) + " columns");
      }
      types_.insert(types_.end(), static_cast<std::size_t>(property.columns), property.type);
      propertyText_ += (propertyText_.empty() ? "" : ":") + property.name + ":" + property.type + ":" +
                       std::to_string(property.columns);
    }
  }

  static bool startsWithVec(std::string_view line) {
    // When the line is all white space, i ends at its size, where substr still gives an empty view
    // instead of throwing.
    std::size_t i = 0;
    while (i < line.size() && isPythonSpace(line[i])) ++i;
    return line.substr(i, 3) == "VEC";
  }

  // ASE reads "VECn" lines after the atoms as cell vectors of a non-periodic file.
  void checkNoCellVectors() {
    // Any other line is put back, since it is the next frame's count line; at the end of the file
    // there is nothing to check.
    std::string_view line;
    if (!lines_->next(line)) return;
    if (startsWithVec(line)) unsupportedAt(*lines_, "a VEC cell vector line");
    lines_->putBack();
  }

  // Views into the line last split, to be used before another line is read. It is a member so that
  // its storage serves every atom line.
  std::vector<std::string_view> fields_;
  std::vector<char> types_;  // property type of each column
  // In these three indices -1 means that the frame declares no such property.
  int speciesColumn_ = -1;
  int zColumn_ = -1;
  int posColumn_ = -1;
  std::string propertyText_;
  SymbolCache symbols_;
  std::optional<double> time_;  ///< of the frame last read
};

// Reads frames of a fixed layout: a symbol, then three coordinates. The comment line is passed
// over unread, so no cell or time comes from it, and a blank line in place of a count is an error
// instead of the end.
class XyzFrames final : public TextFrames {
 public:
  using TextFrames::TextFrames;

  bool next(Structure& frame) override {
    std::int64_t count = 0;
    if (!readAtomCount(*lines_, false, count)) return false;
    requireMemoryFor(*lines_, count);
    std::string_view line;
    if (!lines_->next(line))
      failAtEnd(*lines_, "the comment line of a frame of " + std::to_string(count) + " atoms");
    resetFrame(frame);
    frame.atoms.reserve(static_cast<std::size_t>(std::min(count, largestReserve)));
    for (std::int64_t i = 0; i < count; ++i) {
      if (!lines_->next(line))
        failAtEnd(*lines_, std::to_string(count) + " atom lines in this frame, found " + std::to_string(i));
      splitFields(line, fields_);
      // Fields after the fourth are ignored.
      if (fields_.size() < 4)
        failAt(*lines_, "expected an element symbol and three coordinates, found " +
                            std::to_string(fields_.size()) + " fields");
      Atom atom;
      atom.atomicNumber = symbols_.atomicNumber(fields_[0], *lines_);
      double* xyz[3] = {&atom.position.x, &atom.position.y, &atom.position.z};
      // Messages count fields from 1 and the symbol is field 1, so a bad x (k = 0) is reported as
      // field 2.
      for (int k = 0; k < 3; ++k)
        if (!parseFloat(fields_[1 + k], *xyz[k]))
          failAt(*lines_, "expected a coordinate in field " + std::to_string(2 + k) + ", found " +
                              quoted(fields_[1 + k]));
      frame.atoms.push_back(atom);
    }
    ++frames_;
    return true;
  }

  bool skip() override {
    if (!skipFrame(*lines_, false)) return false;
    ++frames_;
    return true;
  }

  std::unique_ptr<FrameCut> cut() override {
    return cutLines(
        [&](TextCut&) {
          // As with extended XYZ, a short frame is cut without complaint and fails when built;
          // here no line after the atoms needs looking at.
          std::int64_t count = 0;
          if (!readAtomCount(*lines_, false, count)) return false;
          lines_->skipLines(static_cast<std::uint64_t>(count) + 1);
          return true;
        },
        [](std::unique_ptr<LineReader> lines) { return std::make_unique<XyzFrames>(std::move(lines)); });
  }

 private:
  std::vector<std::string_view> fields_;
  SymbolCache symbols_;
};

}  // namespace

std::unique_ptr<FrameSource> extxyzFrames(std::unique_ptr<LineReader> lines) {
  return std::make_unique<ExtxyzFrames>(std::move(lines));
}

std::unique_ptr<FrameSource> xyzFrames(std::unique_ptr<LineReader> lines) {
  return std::make_unique<XyzFrames>(std::move(lines));
}

}  // namespace tarvelo::core::detail
