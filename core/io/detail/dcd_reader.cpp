// DCD trajectories as CHARMM, NAMD and LAMMPS write them: Fortran records (a byte count before
// and after each, 4 or 8 bytes wide), in the byte order the first record's count shows. The
// header record holds "CORD" and twenty integers; the last (the CHARMM version) says whether the
// file may hold a unit-cell block and a fourth coordinate record per frame. Positions are in Å.

#include "tarvelo/io/detail/dcd_reader.hpp"

#include "tarvelo/io/detail/binary_frames.hpp"
#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/cell_parameters.hpp"
#include "tarvelo/io/detail/memory_budget.hpp"
#include "tarvelo/io/detail/native_readers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarvelo::core::detail {

namespace {

constexpr std::size_t chunkValues = std::size_t{1} << 16;
constexpr std::int32_t firstBoxMatrixVersion = 46;

class DcdFrames final : public BinaryFrames {
 public:
  explicit DcdFrames(std::unique_ptr<BinaryInput> input) : BinaryFrames(std::move(input)) { readHeader(); }

 private:
  void readHeader() {
    char start[12];
    input_->readExactly(start, 8, "the first record's byte count and \"CORD\"");
    for (bool big : {false, true}) {
      if (loadU32(start, big) == 84 && std::string_view(start + 4, 4) == "CORD") {
        bigEndian_ = big;
        markerBytes_ = 4;
      }
    }
    if (markerBytes_ == 0) {
      input_->readExactly(start + 8, 4, "the first record's byte count and \"CORD\"");
      for (bool big : {false, true}) {
        if (loadU64(start, big) == 84 && std::string_view(start + 8, 4) == "CORD") {
          bigEndian_ = big;
          markerBytes_ = 8;
        }
      }
    }
    if (markerBytes_ == 0)
      input_->fail(0, "expected a DCD file, which starts with a record of 84 bytes that begins with \"CORD\"");
    char control[80];
    input_->readExactly(control, sizeof control, "the 20 numbers of the first record");
    const auto number = [&](int k) { return static_cast<std::int32_t>(loadU32(control + 4 * k, bigEndian_)); };
    const bool charmm = number(19) != 0;
    hasCell_ = charmm && number(10) != 0;
    fourthRecord_ = charmm && number(11) == 1;
    // CHARMM from c46 on writes the box matrix; NAMD and LAMMPS name version 24, whatever they store.
    boxMatrix_ = hasCell_ && number(19) >= firstBoxMatrixVersion;
    const std::int32_t fixed = number(8);
    firstStep_ = number(1);
    stepsBetween_ = number(2);
    endMarker(84, "the first record");

    // The title record: a count of 80-character lines, then the lines.
    const std::uint64_t titleAt = input_->offset();
    const std::uint64_t titleBytes = marker("the title record");
    if (titleBytes < 4 || (titleBytes - 4) % 80 != 0)
      input_->fail(titleAt, "the title record holds " + std::to_string(titleBytes) +
                                " bytes, not a count and lines of 80 characters");
    input_->skipExactly(titleBytes, "the title record");
    endMarker(titleBytes, "the title record");

    const std::uint64_t atomsAt = input_->offset();
    const std::uint64_t atomBytes = marker("the number of atoms");
    if (atomBytes != 4)
      input_->fail(atomsAt, "the record of the number of atoms holds " + std::to_string(atomBytes) +
                                " bytes, not 4");
    char count[4];
    input_->readExactly(count, 4, "the number of atoms");
    const auto atoms = static_cast<std::int32_t>(loadU32(count, bigEndian_));
    if (atoms < 0) input_->fail(atomsAt, "the number of atoms is " + std::to_string(atoms));
    atoms_ = static_cast<std::uint64_t>(atoms);
    endMarker(4, "the record of the number of atoms");
    if (fixed != 0)
      input_->fail(0, "it holds " + std::to_string(fixed) +
                          " fixed atoms, whose positions are written only in the first frame; such files are not "
                          "read (write the trajectory without fixed atoms)");
    // A regular file must hold at least one frame's bytes for each frame it begins.
    const std::uint64_t frameBytes = 3 * (4 * atoms_ + 2 * markerBytes_);
    if (frameBytes > input_->bytesLeft() && input_->bytesLeft() > 0)
      input_->fail(atomsAt, "the header says " + std::to_string(atoms_) + " atoms, whose coordinates take " +
                                std::to_string(frameBytes) + " bytes a frame, more than the " +
                                std::to_string(input_->bytesLeft()) + " bytes left in the file");
    if (const std::string beyond = atomsBeyondMemory(atoms_); !beyond.empty())
      input_->fail(atomsAt, "the header declares " + beyond);
  }

  std::uint64_t marker(std::string_view what) {
    char bytes[8];
    input_->readExactly(bytes, markerBytes_, std::string("the byte count of ") + std::string(what));
    return markerBytes_ == 4 ? loadU32(bytes, bigEndian_) : loadU64(bytes, bigEndian_);
  }

  void endMarker(std::uint64_t expected, std::string_view what) {
    const std::uint64_t at = input_->offset();
    const std::uint64_t bytes = marker(std::string(what) + "'s end");
    if (bytes != expected)
      input_->fail(at, std::string(what) + " ends with a byte count of " + std::to_string(bytes) + ", not " +
                           std::to_string(expected));
  }

  bool readFrame(Structure* frame) override {
    // Every frame takes the bytes of the first: one passed over is jumped, unread.
    if (!frame && frameBytes_ > 0) {
      // A file of known size is not read to tell its end.
      const std::uint64_t left = input_->bytesLeft();
      if (left == std::numeric_limits<std::uint64_t>::max() ? input_->atEnd() : left == 0) return false;
      input_->setPart("frame " + std::to_string(frames_));
      input_->skipExactly(frameBytes_, "the " + std::to_string(frameBytes_) + " bytes of a frame");
      ++frames_;
      return true;
    }
    if (input_->atEnd()) return false;
    input_->setPart("frame " + std::to_string(frames_));
    frameStart_ = input_->offset();
    std::array<double, 6> unitCell{0.0, 90.0, 0.0, 90.0, 90.0, 0.0};
    if (hasCell_) {
      // Six doubles: every frame the same bytes, so that a frame passed over can be jumped.
      const std::uint64_t at = input_->offset();
      const std::uint64_t bytes = marker("the unit cell");
      if (bytes != 48)
        input_->fail(at, "the unit cell block holds " + std::to_string(bytes) + " bytes, not the 48 of six numbers");
      if (frame) {
        char cell[48];
        input_->readExactly(cell, 48, "the six numbers of the unit cell");
        for (std::size_t k = 0; k < 6; ++k) unitCell[k] = loadF64(cell + 8 * k, bigEndian_);
      } else {
        input_->skipExactly(48, "the unit cell block");
      }
      endMarker(bytes, "the unit cell block");
    }
    if (frame) {
      declareAtoms(atoms_);
      // The atoms of the frame before are written over, not cleared and made again.
      std::vector<Atom> kept = std::move(frame->atoms);
      resetFrame(*frame);
      frame->atoms = std::move(kept);
      // All at once when the file is known to hold their coordinates; else (a pipe, a compressed
      // stream) as they arrive.
      const std::uint64_t left = input_->bytesLeft();
      if (left != std::numeric_limits<std::uint64_t>::max() && 3 * 4 * atoms_ <= left) {
        frame->atoms.resize(static_cast<std::size_t>(atoms_));
      } else {
        frame->atoms.clear();
        frame->atoms.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(atoms_, std::uint64_t{1} << 20)));
      }
    }
    for (int axis = 0; axis < 3; ++axis) coordinates(frame, axis);
    if (fourthRecord_) {
      const std::uint64_t at = input_->offset();
      const std::uint64_t bytes = marker("the fourth coordinate record");
      if (bytes != 4 * atoms_)
        input_->fail(at, "the fourth coordinate record holds " + std::to_string(bytes) + " bytes, not the " +
                             std::to_string(4 * atoms_) + " of " + std::to_string(atoms_) + " atoms");
      input_->skipExactly(bytes, "the fourth coordinate record");
      endMarker(bytes, "the fourth coordinate record");
    }
    if (frame && hasCell_) frame->cell = cellOf(unitCell);
    // The header's first step and steps between frames give each frame's step.
    if (frame && stepsBetween_ > 0)
      time_.timestep = std::int64_t{firstStep_} + static_cast<std::int64_t>(frames_) * stepsBetween_;
    if (frames_ == 0) frameBytes_ = input_->offset() - frameStart_;
    ++frames_;
    return true;
  }

  void coordinates(Structure* frame, int axis) {
    static constexpr const char* names[] = {"x", "y", "z"};
    const std::string what = std::string("the ") + names[axis] + " coordinates";
    const std::uint64_t at = input_->offset();
    const std::uint64_t bytes = marker(what);
    if (bytes != 4 * atoms_)
      input_->fail(at, "the record of " + what + " holds " + std::to_string(bytes) + " bytes, not the " +
                           std::to_string(4 * atoms_) + " of " + std::to_string(atoms_) + " atoms");
    if (!frame) {
      input_->skipExactly(bytes, what + " of " + std::to_string(atoms_) + " atoms");
    } else {
      // Taken as they arrive: a count that the input does not back costs no memory.
      std::uint64_t done = 0;
      while (done < atoms_) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkValues, atoms_ - done));
        buffer_.resize(4 * n);
        input_->readExactly(buffer_.data(), buffer_.size(), what + " of " + std::to_string(atoms_) + " atoms");
        if (axis == 0 && frame->atoms.size() < done + n) frame->atoms.resize(static_cast<std::size_t>(done + n));
        double Vec3::*const member = axis == 0 ? &Vec3::x : axis == 1 ? &Vec3::y : &Vec3::z;
        Atom* atoms = frame->atoms.data() + done;
        bool finite = true;
        for (std::size_t k = 0; k < n; ++k) {
          const double value = loadF32(buffer_.data() + 4 * k, bigEndian_);
          finite = finite && std::isfinite(value);
          atoms[k].position.*member = value;
        }
        if (axis == 0)
          for (std::size_t k = 0; k < n; ++k) atoms[k].atomicNumber = 0;
        if (!finite)
          for (std::size_t k = 0; k < n; ++k)
            if (!std::isfinite(atoms[k].position.*member))
              input_->fail(at + markerBytes_ + 4 * (done + k),
                           "atom " + std::to_string(done + k) + " has a non-finite " + names[axis] + " coordinate");
        done += n;
      }
    }
    endMarker(bytes, "the record of " + what);
  }

  /// The unit cell as the DCD writers store it. A header that names CHARMM c46 or later declares
  /// the lower triangle of the symmetric box matrix [XX, XY, YY, XZ, YZ, ZZ]. Any other file holds
  /// [A, gamma, B, beta, alpha, C], with the angles told apart as MDAnalysis does: three values
  /// within [-1, 1] are cosines (CHARMM, NAMD 2.5 on, LAMMPS); a negative value or an angle above
  /// 180 is the box matrix after all; anything else is angles in degrees (older NAMD).
  Cell cellOf(const std::array<double, 6>& raw) const {
    for (double value : raw)
      if (!std::isfinite(value)) input_->fail(cellAt(), "the unit cell holds a non-finite number");
    double a = raw[0], b = raw[2], c = raw[5], alpha = raw[4], beta = raw[3], gamma = raw[1];
    const auto isCosine = [](double v) { return v >= -1.0 && v <= 1.0; };
    const auto boxMatrix = [&] {
      Cell cell;
      cell.a = {raw[0], raw[1], raw[3]};
      cell.b = {raw[1], raw[2], raw[4]};
      cell.c = {raw[3], raw[4], raw[5]};
      cell.pbc = {true, true, true};
      return cell;
    };
    if (boxMatrix_)
      return std::all_of(raw.begin(), raw.end(), [](double v) { return v == 0.0; }) ? Cell{} : boxMatrix();
    if (isCosine(alpha) && isCosine(beta) && isCosine(gamma)) {
      const auto angle = [](double cosine) { return 90.0 - std::asin(cosine) * 90.0 / (std::numbers::pi / 2); };
      alpha = angle(alpha);
      beta = angle(beta);
      gamma = angle(gamma);
    } else if (a < 0 || b < 0 || c < 0 || alpha < 0 || beta < 0 || gamma < 0 || alpha > 180 || beta > 180 ||
               gamma > 180) {
      return boxMatrix();
    }
    // A file without cells writes zero lengths.
    if (a == 0 && b == 0 && c == 0) return Cell{};
    if (a <= 0 || b <= 0 || c <= 0)
      input_->fail(cellAt(), "the unit cell has a length of zero");
    const std::optional<Cell> cell = cellFromParameters(a, b, c, alpha, beta, gamma);
    if (!cell) input_->fail(cellAt(), "the angles of the unit cell describe no cell");
    return *cell;
  }

  std::uint64_t cellAt() const { return frameStart_; }

  bool bigEndian_ = false;
  std::uint64_t markerBytes_ = 0;
  bool hasCell_ = false;
  bool fourthRecord_ = false;
  bool boxMatrix_ = false;  ///< the unit-cell block holds the box matrix, as the header's version says
  std::uint64_t atoms_ = 0;
  std::int32_t firstStep_ = 0;
  std::int32_t stepsBetween_ = 0;
  std::uint64_t frameStart_ = 0;
  std::uint64_t frameBytes_ = 0;  ///< bytes of every frame, known once the first is read
  std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<FrameSource> dcdFrames(std::unique_ptr<BinaryInput> input) {
  return std::make_unique<DcdFrames>(std::move(input));
}

}  // namespace tarvelo::core::detail
