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
// Upper limit of one growth step in readPacked, so the buffer grows along with the bytes that have
// arrived and not at once to the length the file claims.
constexpr std::size_t chunkBytes = std::size_t{1} << 20;

/// One XTC frame as it stands in the file: read by the thread that reads the file, decoded by
/// any.
struct XtcRecord {
  std::uint64_t start = 0;   ///< offset of the frame
  std::uint64_t boxAt = 0;   ///< offset of the box
  std::uint64_t bytesAt = 0;  ///< offset of the packed coordinates' length
  std::size_t count = 0;     ///< atoms
  std::int32_t step = 0;
  float time = 0.0f;
  double box[9] = {};
  bool packed = false;       ///< the coordinates are packed, not plain floats
  XtcPacking packing;
  std::string bytes;              ///< the packed coordinates
  std::vector<float> coordinates;  ///< nm, decoded or as written
};

/// The frame of a record, its coordinates decoded; a fault is refused at its place in the file.
void buildXtcFrame(XtcRecord& record, const BinaryPlace& place, double toAngstrom, Structure& frame) {
  const std::size_t count = record.count;
  if (record.packed) {
    const std::string problem = decodeXtcCoordinates(record.packing, record.bytes, count, record.coordinates);
    if (!problem.empty()) place.fail(record.bytesAt + 4, problem);
  }
  // The atoms of the frame before are written over, not cleared and made again.
  std::vector<Atom> kept = std::move(frame.atoms);
  resetFrame(frame);
  frame.atoms = std::move(kept);
  frame.cell = gromacsBox(place, record.boxAt, record.box, toAngstrom);
  frame.atoms.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double x = record.coordinates[3 * k], y = record.coordinates[3 * k + 1], z = record.coordinates[3 * k + 2];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
      place.fail(record.start, "atom " + std::to_string(k) + " has a non-finite coordinate");
    frame.atoms[k] = Atom{0, Vec3{x, y, z} * toAngstrom};
  }
}

FrameTime timeOf(const XtcRecord& record) {
  return FrameTime{record.step, std::isfinite(record.time) ? std::optional<double>(record.time) : std::nullopt};
}

/// A frame read, decoded where it is built.
class XtcCut final : public FrameCut {
 public:
  void build(Structure& frame) override { buildXtcFrame(record, place, toAngstrom, frame); }
  FrameTime time() const override { return timeOf(record); }

  XtcRecord record;
  BinaryPlace place;
  double toAngstrom = 1.0;
};

class XtcFrames final : public BinaryFrames {
 public:
  explicit XtcFrames(std::unique_ptr<BinaryInput> input) : BinaryFrames(std::move(input)) {}

  std::unique_ptr<FrameCut> cut() override {
    auto cut = std::make_unique<XtcCut>();
    if (!readRecord(cut->record, true)) return nullptr;
    cut->place = input_->place();
    cut->toAngstrom = toAngstrom_;
    time_ = timeOf(cut->record);
    return cut;
  }

 private:
  float real(std::string_view what) {
    char bytes[4];
    input_->readExactly(bytes, 4, what);
    return loadF32(bytes, true);
  }

  bool readFrame(Structure* frame) override {
    if (!readRecord(record_, frame != nullptr)) return false;
    if (frame) {
      buildXtcFrame(record_, input_->place(), toAngstrom_, *frame);
      time_ = timeOf(record_);
    }
    return true;
  }

  /// Reads the next frame's record, its packed coordinates as they stand; false at the end of the
  /// file. The count of a frame to be built goes to the declared-count check first.
  bool readRecord(XtcRecord& record, bool building) {
    if (input_->atEnd()) return false;
    input_->setPart("frame " + std::to_string(frames_));
    const std::uint64_t start = input_->offset();
    record.start = start;
    const auto magic = static_cast<std::uint32_t>(xdrInteger("the magic number 1995"));
    if (magic != xtcMagic)
      input_->fail(start, "expected the magic number 1995 of an XTC frame, found " + std::to_string(magic));
    const std::int32_t atoms = xdrInteger("the number of atoms");
    if (atoms < 0) input_->fail(start + 4, "the number of atoms is " + std::to_string(atoms));
    if (const std::string beyond = atomsBeyondMemory(static_cast<std::uint64_t>(atoms)); !beyond.empty())
      input_->fail(start + 4, "the frame declares " + beyond);
    record.step = xdrInteger("the step");
    record.time = real("the time");
    record.boxAt = input_->offset();
    char boxBytes[36];
    input_->readExactly(boxBytes, sizeof boxBytes, "the box");
    for (int k = 0; k < 9; ++k) record.box[k] = loadF32(boxBytes + 4 * k, true);
    const std::uint64_t countAt = input_->offset();
    const std::int32_t again = xdrInteger("the number of atoms of the coordinates");
    if (again != atoms)
      input_->fail(countAt, "the coordinates are of " + std::to_string(again) + " atoms, the header says " +
                                std::to_string(atoms));
    const auto count = static_cast<std::size_t>(atoms);
    record.count = count;
    record.packed = count > 9;
    if (building) declareAtoms(count);

    if (count <= 9) {
      // So few atoms are written as they are.
      char plain[9 * 12];
      input_->readExactly(plain, 12 * count, "the coordinates of " + std::to_string(count) + " atoms");
      record.coordinates.resize(3 * count);
      for (std::size_t k = 0; k < 3 * count; ++k) record.coordinates[k] = loadF32(plain + 4 * k, true);
    } else {
      const std::uint64_t precisionAt = input_->offset();
      const float precision = real("the precision");
      XtcPacking& packing = record.packing;
      packing.precision = precision;
      for (auto& value : packing.minimum) value = xdrInteger("the smallest coordinate integers");
      for (auto& value : packing.maximum) value = xdrInteger("the largest coordinate integers");
      packing.smallBits = xdrInteger("the size of the first run");
      const std::uint64_t bytesAt = input_->offset();
      record.bytesAt = bytesAt;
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
      readPacked(record.bytes, bytes, what);
      input_->skipExactly((4 - bytes % 4) % 4, "the padding of the packed coordinates");
    }
    ++frames_;
    return true;
  }

  /// The packed bytes, taken as they arrive.
  void readPacked(std::string& packed, std::uint32_t bytes, const std::string& what) {
    packed.clear();
    while (packed.size() < bytes) {
      const std::size_t start = packed.size();
      const std::size_t n = std::min<std::size_t>(chunkBytes, bytes - start);
      packed.resize(start + n);
      input_->readExactly(packed.data() + start, n, what);
    }
  }

  XtcRecord record_;  ///< the frame read last, its arrays kept for the next
  const double toAngstrom_ = angstromsPerLengthOf("xtc");  ///< XTC lengths are in nm
};

}  // namespace

std::unique_ptr<FrameSource> xtcFrames(std::unique_ptr<BinaryInput> input) {
  return std::make_unique<XtcFrames>(std::move(input));
}

}  // namespace tarvelo::core::detail
