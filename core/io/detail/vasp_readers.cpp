// VASP POSCAR/CONTCAR and XDATCAR, read as ASE's read_vasp and read_vasp_xdatcar read them.
// The scale factor multiplies the cell as ASE does it, whatever its sign.

#include "tarvelo/io/detail/vasp_readers.hpp"

#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"
#include "tarvelo/io/detail/text_frames.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <vector>

namespace tarvelo::core::detail {

namespace {

// The fractional coordinates weigh the cell vectors: f.x * a + f.y * b + f.z * c. With a = (4, 0,
// 0), f = (0.5, 0, 0) gives (2, 0, 0).
Vec3 cartesianOf(const Vec3& f, const Cell& cell) {
  return {f.x * cell.a.x + f.y * cell.b.x + f.z * cell.c.x, f.x * cell.a.y + f.y * cell.b.y + f.z * cell.c.y,
          f.x * cell.a.z + f.y * cell.b.z + f.z * cell.c.z};
}

/// Atoms of one element, in file order.
struct SpeciesRun {
  int atomicNumber = 0;
  std::int64_t count = 0;
};

// Room reserved ahead of the atom lines; a count that the lines do not back only costs growth.
constexpr std::int64_t largestReserve = 1 << 20;

// The steps POSCAR and XDATCAR have in common, over a LineReader owned by the frame source, which
// must outlive this object. One vector of fields is reused from line to line to spare allocations.
class VaspReading {
 public:
  explicit VaspReading(LineReader& lines) : lines_(lines) {}

  // For a line that must be there: the end of the file becomes an error that names `expected`.
  std::string_view line(const std::string& expected) {
    std::string_view text;
    if (!lines_.next(text)) failAtEnd(lines_, expected);
    return text;
  }

  double number(std::string_view field, const char* what) {
    double value = 0.0;
    if (!parseFloat(field, value))
      failAt(lines_, std::string("expected ") + what + ", found " + quoted(field));
    return value;
  }

  // The result is the shared fields_, overwritten by the next call, and its views point into
  // `text`; take what is needed before splitting another line.
  std::vector<std::string_view>& fields(std::string_view text) {
    splitFields(text, fields_);
    return fields_;
  }

  // Three lines of three numbers each, times the scale; `exact` refuses more than three.
  void latticeVectors(double scale, Cell& cell, bool exact) {
    // With a scale of 2 the line "1 0 0" becomes (2, 0, 0), so the cell is already scaled for
    // whoever uses it. POSCAR lets further fields on the line pass, XDATCAR does not.
    Vec3* rows[3] = {&cell.a, &cell.b, &cell.c};
    for (Vec3* row : rows) {
      const auto& f = fields(line("three lattice vectors"));
      if (f.size() < 3 || (exact && f.size() != 3))
        failAt(lines_, "expected three components of a lattice vector, found " + std::to_string(f.size()));
      *row = Vec3{number(f[0], "a lattice vector component"), number(f[1], "a lattice vector component"),
                  number(f[2], "a lattice vector component")} *
             scale;
    }
  }

  // The element symbols and counts; VASP 4 files without a symbols line are left to ASE, which
  // looks for the symbols in the comment line or the POTCAR. The counts stay runs: through a pipe
  // nothing bounds them, and the atoms are held only as their lines arrive.
  void speciesAndCounts(std::vector<SpeciesRun>& runs, std::int64_t& total, bool dropBangComments) {
    // Copied into strings because reading the counts line refills fields_ while the symbols are
    // still needed.
    std::vector<std::string> symbols;
    {
      const auto& f = fields(line("the element symbols"));
      std::int64_t ignored = 0;
      if (f.empty()) failAt(lines_, "expected element symbols, found a blank line");
      // A first field that parses as an integer shows that the counts stand where the symbols
      // should.
      if (parseInt(f[0], ignored)) unsupportedAt(lines_, "a file without element symbols (VASP 4)");
      for (auto s : f) symbols.emplace_back(s);
    }
    // A copy of its own, since the list may be cut short below.
    std::vector<std::string_view> counts = fields(line("the atom counts"));
    if (dropBangComments)
      for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i].find('!') != std::string_view::npos) {
          // The field with the '!' goes too, with what follows it: "2 1 ! bulk" leaves the counts
          // 2 and 1.
          counts.resize(i);
          break;
        }
    if (counts.empty()) failAt(lines_, "expected atom counts");
    // In a POSCAR there may be fewer counts than symbols, and the symbols left over get no atoms;
    // in an XDATCAR the two numbers must agree.
    if (dropBangComments ? counts.size() > symbols.size() : counts.size() != symbols.size())
      failAt(lines_, "expected one atom count per element symbol, found " + std::to_string(counts.size()) +
                         " counts for " + std::to_string(symbols.size()) + " symbols");
    runs.clear();
    total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      std::int64_t count = 0;
      if (!parseInt(counts[i], count)) failAt(lines_, "expected an atom count, found " + quoted(counts[i]));
      if (count < 0) unsupportedAt(lines_, "a negative atom count");
      // An atom takes a line of at least one byte, so a count that reaches the bytes left cannot
      // be true. The cast relies on the negative test above.
      if (static_cast<std::uint64_t>(count) >= lines_.bytesLeft())
        failBeyondEnd(lines_,
               "the atom count " + std::to_string(count) + " is more than the rest of the file can hold");
      const int z = atomicNumberOfExactSymbol(symbols[i]);
      if (z < 0) failAt(lines_, "expected an element symbol, found " + quoted(symbols[i]));
      // Written as a subtraction so that the sum itself cannot overflow. This matters where the
      // bytes left are unknown and bound nothing: parseInt clamps a huge count to the largest
      // 64-bit value, and any positive count added to that is refused here.
      if (count > std::numeric_limits<std::int64_t>::max() - total)
        failAt(lines_, "the atom counts add up to more than any file can hold");
      total += count;
      // Counts that fit one by one may not fit together: 60 and 60 with 100 bytes left.
      if (static_cast<std::uint64_t>(total) >= lines_.bytesLeft())
        failBeyondEnd(lines_,
               "the atom count " + std::to_string(total) + " is more than the rest of the file can hold");
      runs.push_back({z, count});
    }
  }

  LineReader& lines_;
  std::vector<std::string_view> fields_;
};

class PoscarFrames final : public SingleTextFrame {
 public:
  using SingleTextFrame::SingleTextFrame;

 private:
  // Reads the lines in their fixed order and stops after the last atom line; whatever follows in
  // the file is not looked at.
  void readFrame(Structure& frame) override {
    VaspReading in(*lines_);
    in.line("the comment line");
    const auto& scaleFields = in.fields(in.line("the scale factor"));
    if (scaleFields.empty()) failAt(*lines_, "expected the scale factor, found a blank line");
    // Only the first field counts, so text after the number is ignored. It is converted before
    // latticeVectors refills the fields that scaleFields refers to.
    const double scale = in.number(scaleFields[0], "the scale factor");
    Cell cell;
    in.latticeVectors(scale, cell, false);
    cell.pbc = {true, true, true};
    std::vector<SpeciesRun> runs;
    std::int64_t total = 0;
    in.speciesAndCounts(runs, total, true);

    std::string_view mode = in.line("the coordinate mode");
    const bool selective = !mode.empty() && (mode[0] == 's' || mode[0] == 'S');
    // The Selective line is an extra one, so the mode proper is on the line after it.
    if (selective) mode = in.line("the coordinate mode after Selective dynamics");
    // ASE looks at the first character only; an empty line means Direct.
    const bool cartesian =
        !mode.empty() && (mode[0] == 'c' || mode[0] == 'C' || mode[0] == 'k' || mode[0] == 'K');

    resetFrame(frame);
    frame.cell = cell;
    frame.atoms.reserve(static_cast<std::size_t>(std::min(total, largestReserve)));
    for (const SpeciesRun& run : runs)
      for (std::int64_t k = 0; k < run.count; ++k) {
        const auto& f = in.fields(in.line(std::to_string(total) + " atom positions"));
        // More than three fields are fine: in "0.5 0.5 0.5 T T F" the flags are left unread.
        if (f.size() < 3)
          failAt(*lines_, "expected three coordinates, found " + std::to_string(f.size()) + " fields");
        Vec3 p{in.number(f[0], "a coordinate"), in.number(f[1], "a coordinate"),
               in.number(f[2], "a coordinate")};
        // The scale enters once on either path. With scale 2 and a lattice line "1 0 0", the
        // cell's a is (2, 0, 0): a direct 0.5 gives 1 through the cell, a Cartesian 0.5 gives 1
        // through the factor.
        frame.atoms.push_back({run.atomicNumber, cartesian ? p * scale : cartesianOf(p, cell)});
      }
  }
};

// Frames that share a header: cell_, runs_ and total_ stay in effect until another header is read.
// next() and skip() both run through read(), so a skipped frame is checked as strictly as one that
// is kept.
class XdatcarFrames final : public TextFrames {
 public:
  // in_ refers to the reader behind lines_, which the base class holds by now; the parameter has
  // been moved from.
  explicit XdatcarFrames(std::unique_ptr<LineReader> lines) : TextFrames(std::move(lines)), in_(*lines_) {}

  bool next(Structure& frame) override { return read(&frame); }
  bool skip() override { return read(nullptr); }
  // A frame's cell and species are those of the last header before it, which may lie frames back:
  // a jump reads that header again first when another is in effect. A frame that begins with a
  // header reads its own.
  void seekFrame(const FramePosition& position) override {
    // Finds the first header that begins after the position; the one before it governs. With
    // headers at 0 and 900, a frame at 500 is governed by the one at 0, and a frame at 900 by its
    // own.
    const auto after =
        std::upper_bound(headers_.begin(), headers_.end(), position.offset,
                         [](std::uint64_t offset, const FramePosition& h) { return offset < h.offset; });
    if (after != headers_.begin()) {
      const FramePosition& governing = *std::prev(after);
      // Nothing is read again when the frame opens with its own header or when the governing one
      // is already in effect.
      if (governing.offset != position.offset && governing.offset != header_.offset) {
        lines_->seekTo(governing.offset, governing.line);
        std::string_view comment;
        // readHeader starts at the scale line, so the comment line has to be taken first.
        lines_->next(comment);
        readHeader();
        // readHeader leaves header_ alone; without this the next jump would compare with the wrong
        // header.
        header_ = governing;
      }
    }
    // Comes last because reading the header again has moved the reader.
    TextFrames::seekFrame(position);
  }

 private:
  static bool isConfigurationLine(std::string_view text) {
    return text.find("Direct configuration=") != std::string_view::npos;
  }

  // A header: comment, scale, lattice, symbols, counts, then the first configuration line.
  void readHeader() {
    // Called with the comment line already taken. It also takes the first configuration line, so
    // the reader then stands at the atom lines. The whole line must be one number here, unlike in
    // a POSCAR.
    const std::string_view scaleLine = in_.line("the scale factor");
    double scale = 0.0;
    if (!parseFloat(scaleLine, scale)) {
      if (sawHeader_)
        failAt(*lines_, "expected 'Direct configuration=' or the scale factor of a new header, found " +
                            quoted(strip(scaleLine)));
      failAt(*lines_, "expected the scale factor, found " + quoted(strip(scaleLine)));
    }
    Cell cell;
    in_.latticeVectors(scale, cell, true);
    cell.pbc = {true, true, true};
    std::vector<SpeciesRun> runs;
    std::int64_t total = 0;
    in_.speciesAndCounts(runs, total, false);
    // A later header may change the cell and the species, but not the number of atoms.
    if (sawHeader_ && total != total_)
      failAt(*lines_, "expected " + std::to_string(total_) + " atoms as in the frames before, found " +
                          std::to_string(total));
    const std::string_view mode = in_.line("'Direct configuration='");
    if (!isConfigurationLine(mode)) {
      if (mode.find("configuration") != std::string_view::npos)
        unsupportedAt(*lines_, "Cartesian configurations");
      failAt(*lines_, "expected 'Direct configuration=', found " + quoted(strip(mode)));
    }
    // Stored only after the checks have passed, so a refused header leaves the previous one in
    // effect.
    cell_ = cell;
    runs_ = std::move(runs);
    total_ = total;
    sawHeader_ = true;
  }

  bool read(Structure* frame) {
    // Taken before the first line is read, so that for a frame opening with a header it is also
    // the header's position.
    const FramePosition start{lines_->offset(), frames_, lines_->lineNumber()};
    std::string_view first;
    if (!lines_->next(first)) return false;
    // Settled before the blank-line test below may read a second line.
    const bool configuration = isConfigurationLine(first);
    if (strip(first).empty()) {
      // Blank lines at the end close the file; a blank comment line opens a header.
      std::string_view more;
      // One blank line and then the end closes the file; two in a row must be followed by blank
      // lines only.
      if (!lines_->next(more)) return false;
      if (strip(more).empty()) {
        while (lines_->next(more))
          if (!strip(more).empty()) failAt(*lines_, "expected the end of the file after a blank line");
        return false;
      }
      // The second line has text, so it is the scale line of a header with a blank comment, and
      // readHeader must find it again.
      lines_->putBack();
    }
    // A configuration line under a known header goes straight to the atoms; any other first line
    // is taken as a header's comment.
    if (!configuration || !sawHeader_) {
      if (!sawHeader_ && configuration) failAt(*lines_, "expected the comment line of a header");
      readHeader();
      header_ = start;
      // After a jump back, headers already listed are met again. Adding only those beyond the last
      // keeps the list ascending and free of duplicates, as the search in seekFrame needs.
      if (headers_.empty() || start.offset > headers_.back().offset) headers_.push_back(start);
    }
    if (frame != nullptr) {
      resetFrame(*frame);
      frame->cell = cell_;
      frame->atoms.reserve(static_cast<std::size_t>(std::min(total_, largestReserve)));
    }
    // Counts over the runs together, for the messages.
    std::int64_t i = 0;
    for (const SpeciesRun& run : runs_)
      for (std::int64_t k = 0; k < run.count; ++k, ++i) {
        std::string_view text;
        if (!lines_->next(text))
          failAtEnd(*lines_,
                    std::to_string(total_) + " atom positions in this frame, found " + std::to_string(i));
        // Tested before the fields are split, so that a short frame is reported as such: with 8
        // atoms due and 5 read, the message says 5 instead of complaining about the number of
        // fields.
        if (isConfigurationLine(text))
          failAt(*lines_, "expected " + std::to_string(total_) + " atom positions in the frame, found " +
                              std::to_string(i) + " before the next configuration");
        const auto& f = in_.fields(text);
        if (f.size() != 3) {
          failAt(*lines_, "expected three coordinates, found " + std::to_string(f.size()) + " fields");
        }
        // Converted even when the frame is skipped, so that a malformed number is refused there
        // too.
        const Vec3 p{in_.number(f[0], "a coordinate"), in_.number(f[1], "a coordinate"),
                     in_.number(f[2], "a coordinate")};
        if (frame != nullptr) frame->atoms.push_back({run.atomicNumber, cartesianOf(p, cell_)});
      }
    // Reached only once the last atom line has been accepted, so a frame that fails is not
    // counted.
    ++frames_;
    return true;
  }

  VaspReading in_;
  bool sawHeader_ = false;
  FramePosition header_;                ///< where the header in effect begins
  std::vector<FramePosition> headers_;  ///< where each header met so far begins, in file order
  Cell cell_;
  std::vector<SpeciesRun> runs_;
  std::int64_t total_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> vaspFrames(std::unique_ptr<LineReader> lines) {
  return std::make_unique<PoscarFrames>(std::move(lines));
}

std::unique_ptr<FrameSource> xdatcarFrames(std::unique_ptr<LineReader> lines) {
  return std::make_unique<XdatcarFrames>(std::move(lines));
}

}  // namespace tarvelo::core::detail
