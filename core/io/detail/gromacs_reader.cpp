// GROMACS .gro files, read as ASE's read_gromacs reads them: fixed columns, nm to Å, the
// element from the atom name by ASE's guess, and the box from the last line. A file of several
// frames (as gmx trjconv writes them), which ASE cannot read, is read frame by frame.

#include "tarvelo/io/detail/gromacs_reader.hpp"

#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"
#include "tarvelo/io/detail/text_frames.hpp"
#include "tarvelo/io/unsupported_feature.hpp"

#include <algorithm>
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
      failAt(*lines_,
             "the number of atoms " + std::to_string(count) + " is more than the rest of the file can hold");

    resetFrame(frame);
    // Through a pipe nothing bounds the count: the atoms are held only as their lines arrive.
    frame.atoms.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, std::int64_t{1} << 20)));
    std::int64_t withVelocity = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      if (!lines_->next(line))
        failAtEnd(*lines_, std::to_string(count) + " atom lines and the box line, found " +
                               std::to_string(i) + " atom lines");
      for (char c : line)
        if (static_cast<unsigned char>(c) >= 0x80) unsupportedAt(*lines_, "a character outside ASCII");
      try {
        frame.atoms.push_back(atomOf(line, withVelocity));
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

  Atom atomOf(std::string_view line, std::int64_t& withVelocity) {
    Atom atom;
    atom.position = {coordinate(columns(line, 20, 28), "an x coordinate in columns 21-28") * 10.0,
                     coordinate(columns(line, 28, 36), "a y coordinate in columns 29-36") * 10.0,
                     coordinate(columns(line, 36, 44), "a z coordinate in columns 37-44") * 10.0};
    // ASE fills a velocity component by component and fails on a value after a missing one.
    bool missing = false;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view v = strip(columns(line, 44 + 8 * k, 52 + 8 * k));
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
      if (!parseFloat(f, value)) failAt(*lines_, "expected the box vectors, found " + quoted(f));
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
    cell.a = Vec3{m[0], m[1], m[2]} * 10.0;
    cell.b = Vec3{m[3], m[4], m[5]} * 10.0;
    cell.c = Vec3{m[6], m[7], m[8]} * 10.0;
    cell.pbc = {true, true, true};
  }

  static constexpr const char* afterBox =
      "expected the end of the file or a next frame (a title line and a number of atoms) after the box line (is "
      "the number of atoms right?)";

  bool done_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> gromacsFrames(std::unique_ptr<LineReader> lines) {
  return std::make_unique<GromacsFrames>(std::move(lines));
}

}  // namespace tarvelo::core::detail
