// GROMACS XTC trajectories: XDR (big-endian) frames of a header (magic 1995, atoms, step, time),
// the box in nm, and the coordinates, packed to a precision (xtcCoordinates) or, for fewer than
// ten atoms, written as plain floats.

#include "tarvelo/io/detail/xtc_reader.hpp"

#include "tarvelo/io/detail/binary_frames.hpp"
#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/memory_budget.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/trajectory_formats.hpp"
#include "tarvelo/io/detail/xtc_coordinates.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tarvelo::core::detail {

namespace {

constexpr std::uint32_t xtcMagic = 1995;
constexpr std::size_t chunkBytes = std::size_t{1} << 20;

class XtcFrames final : public BinaryFrames {
 public:
  explicit XtcFrames(std::unique_ptr<BinaryInput> input) : BinaryFrames(std::move(input)) {}

 private:
  float real(std::string_view what) {
    char bytes[4];
    input_->readExactly(bytes, 4, what);
    return loadF32(bytes, true);
  }

  bool readFrame(Structure* frame) override {
    if (input_->atEnd()) return false;
    input_->setPart("frame " + std::to_string(frames_));
    const std::uint64_t start = input_->offset();
    const auto magic = static_cast<std::uint32_t>(xdrInteger("the magic number 1995"));
    if (magic != xtcMagic)
      input_->fail(start, "expected the magic number 1995 of an XTC frame, found " + std::to_string(magic));
    const std::int32_t atoms = xdrInteger("the number of atoms");
    if (atoms < 0) input_->fail(start + 4, "the number of atoms is " + std::to_string(atoms));
    if (const std::string beyond = atomsBeyondMemory(static_cast<std::uint64_t>(atoms)); !beyond.empty())
      input_->fail(start + 4, "the frame declares " + beyond);
    const std::int32_t step = xdrInteger("the step");
    const float time = real("the time");
    const std::uint64_t boxAt = input_->offset();
    char boxBytes[36];
    input_->readExactly(boxBytes, sizeof boxBytes, "the box");
    double box[9];
    for (int k = 0; k < 9; ++k) box[k] = loadF32(boxBytes + 4 * k, true);
    const std::uint64_t countAt = input_->offset();
    const std::int32_t again = xdrInteger("the number of atoms of the coordinates");
    if (again != atoms)
      input_->fail(countAt, "the coordinates are of " + std::to_string(again) + " atoms, the header says " +
                                std::to_string(atoms));
    const auto count = static_cast<std::size_t>(atoms);

    if (count <= 9) {
      // So few atoms are written as they are.
      char plain[9 * 12];
      input_->readExactly(plain, 12 * count, "the coordinates of " + std::to_string(count) + " atoms");
      coordinates_.resize(3 * count);
      for (std::size_t k = 0; k < 3 * count; ++k) coordinates_[k] = loadF32(plain + 4 * k, true);
    } else {
      const std::uint64_t precisionAt = input_->offset();
      const float precision = real("the precision");
      XtcPacking packing;
      packing.precision = precision;
      for (auto& value : packing.minimum) value = xdrInteger("the smallest coordinate integers");
      for (auto& value : packing.maximum) value = xdrInteger("the largest coordinate integers");
      packing.smallBits = xdrInteger("the size of the first run");
      const std::uint64_t bytesAt = input_->offset();
      const auto bytes = static_cast<std::uint32_t>(xdrInteger("the length of the packed coordinates"));
      if (!(precision > 0.0f) || !std::isfinite(precision))
        input_->fail(precisionAt, "the precision is " + shortNumber(precision) + ", not a positive number");
      // Coordinates are 32-bit integers of 1/precision nm: a precision so fine that they reach no
      // farther than a bond (0.04 nm) from the origin holds no frame of distinct atoms.
      constexpr double bond = 0.04;
      if (static_cast<double>(precision) * bond > 2147483647.0)
        input_->fail(precisionAt, "the precision is " + shortNumber(precision) +
                                      " per nm, too fine for its 32-bit integers to hold coordinates a bond (" +
                                      shortNumber(bond) + " nm) apart");
      // Each atom takes at most 3 times 32 bits and 6 more: a longer block is no XTC.
      const std::uint64_t longest = 13 * static_cast<std::uint64_t>(count) + 16;
      if (bytes > longest)
        input_->fail(bytesAt, "the packed coordinates take " + std::to_string(bytes) + " bytes, more than " +
                                  std::to_string(count) + " atoms can");
      const std::string what = "the " + std::to_string(bytes) + " bytes of packed coordinates";
      if (bytes > input_->bytesLeft()) input_->failEnd(bytesAt + 4, what);
      readPacked(bytes, what);
      input_->skipExactly((4 - bytes % 4) % 4, "the padding of the packed coordinates");
      if (frame) {
        const std::string problem = decodeXtcCoordinates(packing, packed_, count, coordinates_);
        if (!problem.empty()) input_->fail(bytesAt + 4, problem);
      }
    }
    if (frame) {
      // The atoms of the frame before are written over, not cleared and made again.
      std::vector<Atom> kept = std::move(frame->atoms);
      resetFrame(*frame);
      frame->atoms = std::move(kept);
      frame->cell = gromacsBox(*input_, boxAt, box, toAngstrom_);
      frame->atoms.resize(count);
      for (std::size_t k = 0; k < count; ++k) {
        const double x = coordinates_[3 * k], y = coordinates_[3 * k + 1], z = coordinates_[3 * k + 2];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
          input_->fail(start, "atom " + std::to_string(k) + " has a non-finite coordinate");
        frame->atoms[k] = Atom{0, Vec3{x, y, z} * toAngstrom_};
      }
    }
    if (frame) time_ = FrameTime{step, std::isfinite(time) ? std::optional<double>(time) : std::nullopt};
    ++frames_;
    return true;
  }

  /// The packed bytes, taken as they arrive.
  void readPacked(std::uint32_t bytes, const std::string& what) {
    packed_.clear();
    while (packed_.size() < bytes) {
      const std::size_t start = packed_.size();
      const std::size_t n = std::min<std::size_t>(chunkBytes, bytes - start);
      packed_.resize(start + n);
      input_->readExactly(packed_.data() + start, n, what);
    }
  }

  std::string packed_;
  std::vector<float> coordinates_;
  const double toAngstrom_ = angstromsPerLengthOf("xtc");  ///< XTC lengths are in nm
};

}  // namespace

std::unique_ptr<FrameSource> xtcFrames(std::unique_ptr<BinaryInput> input) {
  return std::make_unique<XtcFrames>(std::move(input));
}

}  // namespace tarvelo::core::detail
