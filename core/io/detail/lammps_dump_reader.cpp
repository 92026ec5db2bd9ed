// LAMMPS text dumps, read as ASE's read_lammps_dump_text reads them (atoms sorted by id,
// elements from an element column, else from the types), but strict about the frame layout.

#include "tarvelo/io/detail/lammps_dump_reader.hpp"

#include "tarvelo/io/detail/lammps_box.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"
#include "tarvelo/io/detail/text_frames.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace tarvelo::core::detail {

namespace {

// Caps the up-front reservation at 1,048,576 atoms, so a large count in the header cannot claim
// memory by itself; beyond it the vector grows as rows arrive.
constexpr std::int64_t largestReserve = 1 << 20;

// A text shorter than the prefix gives a shorter substring and compares unequal, so no length
// check is needed.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The positions ASE takes, in its order of preference; scaled ones are fractions of the cell.
struct PositionColumns {
  std::string_view x, y, z;
  bool scaled;
};
constexpr PositionColumns positionChoices[] = {
    {"x", "y", "z", false}, {"xs", "ys", "zs", true}, {"xu", "yu", "zu", false}, {"xsu", "ysu", "zsu", true}};

// Where each used column stands in an atom row, counted from 0; -1 means the frame has no such
// column. layOutColumns fills it anew for each frame and readAtoms indexes the split row with it.
struct AtomColumns {
  int id = -1;
  int element = -1;
  int type = -1;
  int position[3] = {-1, -1, -1};
  bool scaled = false;
  std::vector<int> checked;  // per-atom values ASE stores as float arrays: they must be numbers
  int widest = 0;            // fields a row needs for every column used
};

// Reads frames one after another from a single pass over the lines. next(), skip() and cut() all
// start with readHeader(), which leaves the reader just before the first atom line and sets time_,
// cell_, corner_ and columns_; they differ in what they do with the atom lines that follow.
class LammpsDumpFrames final : public TextFrames {
 public:
  LammpsDumpFrames(std::unique_ptr<LineReader> lines, const ReadOptions& options)
      : TextFrames(std::move(lines)), typeElements_(options.typeElements) {}

  bool next(Structure& frame) override {
    std::int64_t count = 0;
    if (!readHeader(count)) return false;
    requireMemoryFor(*lines_, count);
    resetFrame(frame);
    // The cell must be in the frame before readAtoms runs, which multiplies scaled positions by
    // frame.cell.
    frame.cell = cell_;
    readAtoms(frame, count);
    // Counted only once the frame is complete, so that inside a frame frames_ is that frame's
    // index from 0, as insideFrame() reports it.
    ++frames_;
    return true;
  }

  // Checks the header as strictly as next(), but passes over the atom lines by number alone: their
  // contents are not parsed, and ids_ keeps the ids of the last frame read.
  bool skip() override {
    std::int64_t count = 0;
    if (!readHeader(count)) return false;
    const auto wanted = static_cast<std::uint64_t>(count);
    const std::uint64_t skipped = lines_->skipLines(wanted);
    if (skipped < wanted)
      failAtEnd(*lines_, std::to_string(count) + " atom lines after ITEM: ATOMS, found " + std::to_string(skipped) +
                             insideFrame());
    ++frames_;
    return true;
  }

  // The first function passes over one frame and returns false at the end of the file; the second
  // builds a reader for a piece. The type map is captured by value, so that second function does
  // not depend on this object.
  std::unique_ptr<FrameCut> cut() override {
    return cutLines(
        [&](TextCut&) {
          std::int64_t count = 0;
          if (!readHeader(count)) return false;
          lines_->skipLines(static_cast<std::uint64_t>(count));
          return true;
        },
        [options = ReadOptions{typeElements_, {}}](std::unique_ptr<LineReader> lines) {
          return std::make_unique<LammpsDumpFrames>(std::move(lines), options);
        });
  }

  FrameTime lastFrameTime() const override { return time_; }

  // The corner comes from the last header. The scaled flag goes with it because scaled positions
  // are computed from the cell vectors alone, without the corner added, while unscaled ones are
  // already in the dump's coordinates.
  std::optional<CellOrigin> lastCellOrigin() const override { return CellOrigin{corner_, columns_.scaled}; }

  /// The frame's atoms stand in id order.
  std::vector<std::int64_t> atomIds() const override {
    // ids_ stays in file order even after the atoms are sorted, so a copy is sorted here. Without
    // an id column the result is empty.
    std::vector<std::int64_t> ids = ids_;
    std::sort(ids.begin(), ids.end());
    return ids;
  }

 private:
  // The next line that is not blank; false at the end of the file.
  bool nextContent(std::string_view& line) {
    while (lines_->next(line))
      if (!strip(line).empty()) return true;
    return false;
  }

  /// Said where the file ends inside a frame: a dump that a running simulation is still writing.
  std::string insideFrame() const {
    // With two whole frames read and the file ending in the third, frames_ is 2: the message names
    // frame 2 and proposes :2, which selects frames 0 and 1.
    const std::string frame = std::to_string(frames_);
    return "; the file ends inside frame " + frame +
           " (a dump still being written?): select the frames before it, for example with --index :" + frame;
  }

  // Takes the very next line, blank or not, since a value must directly follow its ITEM line. The
  // line comes back unstripped.
  std::string_view expectLine(const std::string& expected) {
    std::string_view line;
    if (!lines_->next(line)) failAtEnd(*lines_, expected + insideFrame());
    return line;
  }

  // Blank lines before a section heading are passed over. Only the start of the line is compared,
  // and the whole stripped line is returned, because readBox and layOutColumns read the flags and
  // column names that follow the heading.
  std::string_view expectItem(std::string_view item) {
    std::string_view line;
    if (!nextContent(line)) failAtEnd(*lines_, "'ITEM: " + std::string(item) + "'" + insideFrame());
    line = strip(line);
    if (!startsWith(line, "ITEM: " + std::string(item)))
      failAt(*lines_, "expected 'ITEM: " + std::string(item) + "', found " + quoted(line));
    return line;
  }

  // Reads TIMESTEP, NUMBER OF ATOMS, BOX BOUNDS and the ATOMS column line; false at the end.
  bool readHeader(std::int64_t& count) {
    // Cleared first, so that a frame without a time or a readable timestep does not inherit the
    // previous frame's.
    time_ = {};
    std::string_view line;
    // UNITS and TIME sections may stand before TIMESTEP, in any number and order; the end of the
    // file here is a normal end, not a broken frame.
    for (;;) {
      if (!nextContent(line)) return false;
      line = strip(line);
      // Written by dump_modify units/time; ASE passes over them.
      if (line == "ITEM: UNITS" || line == "ITEM: TIME") {
        const std::string_view value = expectLine("the value after " + std::string(line));
        double seconds = 0.0;
        if (line == "ITEM: TIME" && parseFloat(strip(value), seconds)) time_.time = seconds;
        continue;
      }
      break;
    }
    // A known section in the wrong place is a broken layout, while an ITEM section not known here
    // is reported as unsupported.
    if (line != "ITEM: TIMESTEP") {
      const bool knownItem = startsWith(line, "ITEM: NUMBER OF ATOMS") ||
                             startsWith(line, "ITEM: BOX BOUNDS") || startsWith(line, "ITEM: ATOMS") ||
                             startsWith(line, "ITEM: TIMESTEP");
      if (startsWith(line, "ITEM:") && !knownItem) unsupportedAt(*lines_, "the section " + quoted(line));
      failAt(*lines_, "expected 'ITEM: TIMESTEP', found " + quoted(line));
    }
    line = expectLine("the timestep after ITEM: TIMESTEP");
    // Catches a missing value line, where the next heading would otherwise be swallowed as the
    // timestep. Other text that is not an integer is let through and leaves the timestep unset.
    if (startsWith(strip(line), "ITEM:"))
      failAt(*lines_, "expected the timestep, found " + quoted(strip(line)));
    if (std::int64_t step = 0; parseInt(strip(line), step)) time_.timestep = step;

    expectItem("NUMBER OF ATOMS");
    line = expectLine("the number of atoms");
    splitFields(line, fields_);
    // Only the first field counts, so text after the number is ignored.
    if (fields_.empty() || !parseInt(fields_[0], count))
      failAt(*lines_, "expected the number of atoms, found " + quoted(strip(line)));
    if (count < 0) failAt(*lines_, "expected a number of atoms, found " + std::to_string(count));
    // An atom line takes at least one byte, and the box and column lines must still fit too. A
    // count of 500 with 400 bytes left is therefore refused here, before anything is reserved or
    // skipped for it.
    if (static_cast<std::uint64_t>(count) >= lines_->bytesLeft())
      failBeyondEnd(*lines_,
             "the number of atoms " + std::to_string(count) + " is more than the rest of the file can hold");
    // ASE's table of rows collapses to one dimension for fewer than two atoms and fails.
    if (count < 2) unsupportedAt(*lines_, "a frame of " + std::to_string(count) + " atoms");

    readBox();

    line = expectItem("ATOMS");
    layOutColumns(line);
    return true;
  }

  // Reads the heading's flags and three lines of bounds, then derives cell_, corner_ and the
  // periodicity. Two numbers per line give an untilted box; a third one is a tilt factor.
  void readBox() {
    const std::string_view item = expectItem("BOX BOUNDS");
    splitFields(item, fields_);
    std::vector<std::string> flags;
    // Fields 0 to 2 are ITEM:, BOX and BOUNDS. The flags are copied into strings because fields_
    // is refilled by each line of bounds below.
    for (std::size_t i = 3; i < fields_.size(); ++i) flags.emplace_back(fields_[i]);
    double rows[3][3] = {};
    std::size_t width = 0;
    for (int r = 0; r < 3; ++r) {
      std::string_view line = expectLine("three lines of box bounds");
      line = line.substr(0, line.find('#'));
      splitFields(line, fields_);
      if (fields_.empty()) unsupportedAt(*lines_, "a blank line among the box bounds");
      // The first line sets the width for the other two, so a mix of tilted and untilted lines is
      // refused.
      if (r == 0) width = fields_.size();
      if (fields_.size() != width || width < 2)
        failAt(*lines_, "expected " + std::string(width < 2 ? "two or three" : std::to_string(width)) +
                            " numbers of the box, found " + std::to_string(fields_.size()));
      for (std::size_t c = 0; c < fields_.size(); ++c) {
        double value = 0.0;
        if (!parseFloat(fields_[c], value))
          failAt(*lines_, "expected a number of the box, found " + quoted(fields_[c]));
        if (!std::isfinite(value))
          failAt(*lines_, "expected a finite box bound, found " + quoted(fields_[c]));
        // Numbers past the third must still parse and be finite, but are then dropped.
        if (c < 3) rows[r][c] = value;
      }
    }
    LammpsBox box{rows[0][0], rows[0][1], rows[1][0], rows[1][1], rows[2][0], rows[2][1], 0, 0, 0};
    if (width > 2) {
      double tilt[3] = {rows[0][2], rows[1][2], rows[2][2]};
      double ordered[3] = {tilt[0], tilt[1], tilt[2]};
      // Tilts are matched by name, not by line: after the heading flags xz xy yz, xy is taken from
      // the second line. With fewer than three flags the order xy, xz, yz is assumed.
      if (flags.size() >= 3) {
        const char* names[3] = {"xy", "xz", "yz"};
        for (int k = 0; k < 3; ++k) {
          const auto at = std::find(flags.begin(), flags.end(), names[k]);
          const auto index = at - flags.begin();
          // The tilt names must be among the first three flags, since the index also picks one of
          // the three lines.
          if (at == flags.end() || index > 2)
            failAt(*lines_,
                   std::string("expected the tilt factor ") + names[k] + " named in ITEM: BOX BOUNDS");
          ordered[k] = tilt[index];
        }
      }
      box.xy = ordered[0];
      box.xz = ordered[1];
      box.yz = ordered[2];
    }
    cell_ = cellOfDumpBox(box);
    // A dump gives the bounds of the box around the tilted cell: its corner lies in by the tilts
    // that point down (LAMMPS's xlo_bound = xlo + min(0, xy, xz, xy + xz), ylo_bound = ylo + min(0, yz)).
    corner_ = {box.xlo - std::min({0.0, box.xy, box.xz, box.xy + box.xz}), box.ylo - std::min(0.0, box.yz), box.zlo};
    // ASE's periodicity: the three flags after the tilt names, a 'p' meaning periodic.
    std::vector<std::string> pbcFlags;
    // Exactly three flags are taken as the boundaries themselves, as in pp pp ff. Six flags give
    // the last three; five leave only two, which the check below refuses; fewer than three make
    // the box non-periodic.
    if (flags.size() == 3)
      pbcFlags = flags;
    else if (flags.size() > 3)
      pbcFlags.assign(flags.begin() + 3, flags.begin() + std::min<std::size_t>(6, flags.size()));
    else
      pbcFlags = {"f", "f", "f"};
    if (pbcFlags.size() != 3)
      unsupportedAt(*lines_, "a box with " + std::to_string(pbcFlags.size()) + " boundary flags");
    // One p in either case is enough, so a flag need not be exactly pp.
    for (int k = 0; k < 3; ++k) cell_.pbc[k] = pbcFlags[k].find_first_of("pP") != std::string::npos;
  }

  // Turns the ITEM: ATOMS line into column indices. It runs for every frame, so the columns may
  // change from one frame to the next.
  void layOutColumns(std::string_view line) {
    splitFields(line, fields_);
    // Drops ITEM: and ATOMS, so that index 0 is the first column of an atom row. The names are
    // owned strings because the atom rows refill fields_ while names_ is still needed for
    // messages.
    names_.assign(fields_.begin() + std::min<std::size_t>(2, fields_.size()), fields_.end());
    columns_ = AtomColumns{};
    auto find = [&](std::string_view name) {
      const auto at = std::find(names_.begin(), names_.end(), name);
      return at == names_.end() ? -1 : static_cast<int>(at - names_.begin());
    };
    // find() returns the first match, so a second column of the same name would be silently
    // ignored.
    for (std::size_t i = 0; i < names_.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (names_[i] == names_[j]) unsupportedAt(*lines_, "a repeated column " + quoted(names_[i]));
    columns_.id = find("id");
    columns_.element = find("element");
    columns_.type = find("type");
    if (columns_.element < 0 && columns_.type < 0)
      failAt(*lines_, "expected an element or type column in ITEM: ATOMS");
    bool found = false;
    for (const auto& choice : positionChoices) {
      // The x column alone decides the choice: with x and xs both present, x wins, and a missing y
      // is then an error, not a reason to try xs.
      if (find(choice.x) < 0) continue;
      columns_.position[0] = find(choice.x);
      columns_.position[1] = find(choice.y);
      columns_.position[2] = find(choice.z);
      columns_.scaled = choice.scaled;
      if (columns_.position[1] < 0 || columns_.position[2] < 0)
        failAt(*lines_, "expected the columns " + std::string(choice.y) + " and " + std::string(choice.z) +
                            " with " + std::string(choice.x));
      found = true;
      break;
    }
    if (!found)
      failAt(*lines_, "expected position columns (x y z, xs ys zs, xu yu zu or xsu ysu zsu) in ITEM: ATOMS");
    if (find("c_q[1]") >= 0 && find("c_q[2]") >= 0 && find("c_q[3]") >= 0 && find("c_q[4]") >= 0)
      unsupportedAt(*lines_, "quaternion columns");
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::string_view name = names_[i];
      if (startsWith(name, "f_") || startsWith(name, "v_") ||
          (startsWith(name, "c_") && !startsWith(name, "c_q[")))
        columns_.checked.push_back(static_cast<int>(i));
    }
    // For id type x y z vx the highest index used is 4, so widest is 5: the vx value is not needed
    // from a row.
    int widest = std::max({columns_.id, columns_.element, columns_.type, columns_.position[0],
                           columns_.position[1], columns_.position[2]});
    for (int c : columns_.checked) widest = std::max(widest, c);
    columns_.widest = widest + 1;
  }

  // Parses count rows into frame.atoms and, where there is an id column, ids_. Entry k of both
  // belongs to the same row until sortById moves the atoms.
  void readAtoms(Structure& frame, std::int64_t count) {
    ids_.clear();
    frame.atoms.reserve(static_cast<std::size_t>(std::min(count, largestReserve)));
    std::size_t rowWidth = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      std::string_view line;
      if (!lines_->next(line))
        failAtEnd(*lines_, std::to_string(count) + " atom lines after ITEM: ATOMS, found " + std::to_string(i) +
                               insideFrame());
      const std::size_t hash = line.find('#');
      if (hash != std::string_view::npos) line = line.substr(0, hash);
      splitFields(line, fields_);
      if (fields_.empty()) {
        // ASE's table reader drops blank rows and would read a frame short of atoms.
        if (lines_->bytesLeft() == 0)
          failAtEnd(*lines_, std::to_string(count) + " atom lines after ITEM: ATOMS, found " + std::to_string(i) +
                                 insideFrame());
        unsupportedAt(*lines_, "a blank line among the atom lines");
      }
      // The first row sets the width, not the column line: rows may be wider or narrower than the
      // names, as long as they agree and reach every used column.
      if (i == 0) rowWidth = fields_.size();
      if (fields_.size() != rowWidth)
        failAt(*lines_, "expected " + std::to_string(rowWidth) + " fields like the first atom line, found " +
                            std::to_string(fields_.size()));
      // Must come before the lookups below, which index fields_ without a bounds check.
      if (fields_.size() < static_cast<std::size_t>(columns_.widest))
        failAt(*lines_, "expected " + std::to_string(columns_.widest) + " fields for the columns " +
                            columnText() + ", found " + std::to_string(fields_.size()));
      Atom atom;
      if (columns_.id >= 0) {
        std::int64_t id = 0;
        if (!parseInt(fields_[columns_.id], id))
          failAt(*lines_, "expected an integer atom id, found " + quoted(fields_[columns_.id]));
        ids_.push_back(id);
      }
      if (columns_.element >= 0) {
        const std::string_view symbol = fields_[columns_.element];
        // The symbol is looked up only when it differs from the previous atom's, and the cached
        // pair carries over between frames. It is stored only after a successful lookup.
        if (symbol != lastSymbol_) {
          const int z = atomicNumberOfExactSymbol(symbol);
          if (z < 0) failAt(*lines_, "expected an element symbol, found " + quoted(symbol));
          lastSymbol_.assign(symbol);
          lastNumber_ = z;
        }
        atom.atomicNumber = lastNumber_;
      } else {
        std::int64_t type = 0;
        if (!parseInt(fields_[columns_.type], type))
          failAt(*lines_, "expected an integer atom type, found " + quoted(fields_[columns_.type]));
        // The two negative results are told apart: -1 is a type the map does not cover, -2 a type
        // that cannot be resolved because no map was given.
        const int z = elementOfType(type, typeElements_);
        if (z == -1) failAt(*lines_, "atom type " + std::to_string(type) + " has no element in the type map");
        if (z == -2) unsupportedAt(*lines_, "atom type " + std::to_string(type) + " without a type map");
        atom.atomicNumber = z;
      }
      double xyz[3];
      for (int k = 0; k < 3; ++k)
        if (!parseFloat(fields_[columns_.position[k]], xyz[k]))
          failAt(*lines_, "expected a number in column " + std::string(names_[columns_.position[k]]) +
                              ", found " + quoted(fields_[columns_.position[k]]));
      // The values are parsed only to refuse a row with text in them; the numbers are not kept.
      for (int c : columns_.checked) {
        double ignored = 0.0;
        if (!parseFloat(fields_[c], ignored))
          failAt(*lines_,
                 "expected a number in column " + std::string(names_[c]) + ", found " + quoted(fields_[c]));
      }
      // Each fraction weighs one cell vector. With a = (10, 0, 0), fractions 0.5, 0, 0 give x = 5
      // wherever the box begins, since corner_ is not added.
      if (columns_.scaled) {
        const Cell& cell = frame.cell;
        atom.position = {xyz[0] * cell.a.x + xyz[1] * cell.b.x + xyz[2] * cell.c.x,
                         xyz[0] * cell.a.y + xyz[1] * cell.b.y + xyz[2] * cell.c.y,
                         xyz[0] * cell.a.z + xyz[1] * cell.b.z + xyz[2] * cell.c.z};
      } else {
        atom.position = {xyz[0], xyz[1], xyz[2]};
      }
      frame.atoms.push_back(atom);
    }
    if (columns_.scaled && !frame.cell.hasVolume()) unsupportedAt(*lines_, "scaled positions in a flat box");
    sortById(frame);
  }

  // Puts the atoms in ascending id order and refuses repeated ids. Without an id column they keep
  // the order of the file.
  void sortById(Structure& frame) {
    if (columns_.id < 0 || std::is_sorted(ids_.begin(), ids_.end(), std::less_equal<>())) {
      if (columns_.id >= 0 && std::adjacent_find(ids_.begin(), ids_.end()) != ids_.end())
        unsupportedAt(*lines_, "repeated atom ids");
      return;
    }
    // Ids are usually 1..N in some order: each atom then goes straight to its place.
    const auto [low, high] = std::minmax_element(ids_.begin(), ids_.end());
    const std::size_t n = ids_.size();
    // n different ids spanning n - 1 must fill the range without gaps: 7, 5, 6 go to slots 2, 0,
    // 1. The subtraction is unsigned because the span of two signed 64-bit ids can overflow.
    if (static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(*low) == n - 1) {
      const std::int64_t first = *low;
      sorted_.resize(n);
      placed_.assign(n, 0);
      for (std::size_t k = 0; k < n; ++k) {
        const auto slot = static_cast<std::size_t>(ids_[k] - first);
        // The range test alone also lets 5, 7, 5 through; the second 5 finds slot 0 taken. Without
        // repeats, n atoms fill all n slots, so no stale entry of sorted_ remains.
        if (placed_[slot] != 0) unsupportedAt(*lines_, "repeated atom ids");
        placed_[slot] = 1;
        sorted_[slot] = frame.atoms[k];
      }
      frame.atoms.swap(sorted_);
      return;
    }
    // Ids with gaps are sorted through an index: 3, 10, 7 give the order 0, 2, 1. Sorting indices
    // leaves ids_ and the atoms matched until the copy.
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return ids_[a] < ids_[b]; });
    // After sorting, equal ids are neighbours, so comparing each with the one before finds every
    // repeat.
    for (std::size_t k = 1; k < order_.size(); ++k)
      if (ids_[order_[k]] == ids_[order_[k - 1]]) unsupportedAt(*lines_, "repeated atom ids");
    sorted_.resize(order_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) sorted_[k] = frame.atoms[order_[k]];
    // The swap leaves the old atom storage in sorted_, to be reused for the next frame.
    frame.atoms.swap(sorted_);
  }

  std::string columnText() const {
    std::string text;
    for (const auto& name : names_) text += (text.empty() ? "" : " ") + name;
    return quoted(text);
  }

  FrameTime time_;  ///< of the frame last read or passed over
  std::vector<std::int32_t> typeElements_;
  // Views into the line last split, shared by the header, box and atom parsing; each split
  // replaces them.
  std::vector<std::string_view> fields_;
  std::vector<std::string> names_;
  AtomColumns columns_;
  Cell cell_;
  Vec3 corner_;  ///< the cell's corner in the dump's coordinates
  std::vector<std::int64_t> ids_;
  // order_, sorted_ and placed_ are scratch space for sortById, kept as members so that their
  // storage is reused from frame to frame.
  std::vector<std::size_t> order_;
  std::vector<Atom> sorted_;
  std::vector<char> placed_;
  std::string lastSymbol_;
  int lastNumber_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> lammpsDumpFrames(std::unique_ptr<LineReader> lines, const ReadOptions& options) {
  return std::make_unique<LammpsDumpFrames>(std::move(lines), options);
}

}  // namespace tarvelo::core::detail
