// GROMACS TRR trajectories: XDR (big-endian) frames, each a header (magic 1993, the version
// string, the byte sizes of the blocks that follow, atoms, step, nre, then time and lambda) and
// the blocks it announces: box, virial, pressure, positions, velocities, forces. Reals are
// floats or doubles as the sizes show; lengths are in nm.

#include "tarvelo/io/detail/trr_reader.hpp"

#include "tarvelo/io/detail/binary_frames.hpp"
#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/memory_budget.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/trajectory_formats.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace tarvelo::core::detail {

namespace {

constexpr std::uint32_t trrMagic = 1993;
// Counts atoms, not single numbers: readPositions takes up to 65536 atoms at a time, at most 65536
// * 3 * 8 = 1572864 bytes of buffer.
constexpr std::size_t chunkValues = std::size_t{1} << 16;

// Indexes Header::sizes. readHeader fills that array in the order the file gives the sizes, so the
// order of these names must stay that of the file.
enum Size { Parameters, Energies, Box, Virial, Pressure, Topology, Symmetry, Positions, Velocities, Forces };

class TrrFrames final : public BinaryFrames {
 public:
  explicit TrrFrames(std::unique_ptr<BinaryInput> input) : BinaryFrames(std::move(input)) {}

 private:
  // The buffer holds 8 bytes, so `size` must be 4 or 8; readHeader refuses a frame of another
  // precision before the first call.
  double real(std::size_t size, std::string_view what) {
    char bytes[8];
    input_->readExactly(bytes, size, what);
    return size == 4 ? static_cast<double>(loadF32(bytes, true)) : loadF64(bytes, true);
  }

  // Reads on until a frame with positions has been taken, or passed over when `frame` is null. A
  // header already read by passOverEmptyFrames is used instead of reading a new one.
  bool readFrame(Structure* frame) override {
    for (;;) {
      if (!pending_) {
        if (input_->atEnd()) return false;
        readHeader();
      }
      // The header is used up here; left set, the next turn would take the following frame's
      // header for block data.
      pending_ = false;
      const bool positions = readBody(frame);
      ++frames_;
      if (positions) return true;
    }
  }

  // A frame that holds no positions (velocities or forces only) is a frame of the file, which
  // the frame numbers count as MDAnalysis does, but nothing to analyse.
  std::size_t passOverEmptyFrames() override {
    std::size_t passed = 0;
    // A pending header is known to announce positions, so a second call in a row does nothing and
    // returns 0.
    while (!pending_ && !input_->atEnd()) {
      readHeader();
      if (header_.sizes[Positions] != 0) {
        // The header cannot be unread, so it is kept for readFrame, which then goes straight to
        // the blocks.
        pending_ = true;
        break;
      }
      readBody(nullptr);
      ++frames_;
      ++passed;
    }
    return passed;
  }

  std::optional<FramePosition> framePosition() const override {
    std::optional<FramePosition> position = BinaryFrames::framePosition();
    // With a header pending the input already stands behind it; seeking to that offset would land
    // in the blocks, so the frame's own start is given instead.
    if (position && pending_) position->offset = header_.start;
    return position;
  }

  void seekFrame(const FramePosition& position) override {
    // A pending header belongs to the place being left; kept, it would make readFrame read the new
    // frame's header as blocks.
    pending_ = false;
    BinaryFrames::seekFrame(position);
  }

  /// What a frame's header says.
  struct Header {
    std::uint64_t start = 0;  ///< offset of the frame
    std::int64_t sizes[10] = {};
    std::int64_t count = 0;  ///< atoms
    std::int32_t step = 0;
    std::size_t real = 0;  ///< bytes of a real: 4 or 8
    double time = 0.0;
  };

  void readHeader() {
    input_->setPart("frame " + std::to_string(frames_));
    Header& h = header_;
    const std::uint64_t start = h.start = input_->offset();
    const auto magic = static_cast<std::uint32_t>(xdrInteger("the magic number 1993"));
    if (magic != trrMagic)
      input_->fail(start, "expected the magic number 1993 of a TRR frame, found " + std::to_string(magic));
    const std::int32_t terminated = xdrInteger("the length of the version string");
    const std::int32_t length = xdrInteger("the length of the version string");
    // The first number must be one more than the second, as 13 and 12. The range test comes before
    // the sum, so length + 1 cannot overflow, and it bounds the skip below.
    if (length < 0 || length > 128 || terminated != length + 1)
      input_->fail(start + 4, "expected the version string, found lengths " + std::to_string(terminated) +
                                  " and " + std::to_string(length));
    // XDR pads a string to a multiple of four bytes: 12 stays 12, 13 becomes 16.
    input_->skipExactly(static_cast<std::uint64_t>((length + 3) / 4 * 4), "the version string");
    std::int64_t* sizes = h.sizes;
    const std::uint64_t sizesAt = input_->offset();
    for (int k = 0; k < 10; ++k) {
      sizes[k] = xdrInteger("the sizes of the frame's blocks");
      // Refused here because the sizes are later cast to unsigned and added up.
      if (sizes[k] < 0) input_->fail(sizesAt, "a block size is negative");
    }
    const std::uint64_t atomsAt = input_->offset();
    const std::int32_t atoms = xdrInteger("the number of atoms");
    if (atoms < 0) input_->fail(atomsAt, "the number of atoms is " + std::to_string(atoms));
    if (const std::string beyond = atomsBeyondMemory(static_cast<std::uint64_t>(atoms)); !beyond.empty())
      input_->fail(atomsAt, "the frame declares " + beyond);
    h.step = xdrInteger("the step");
    xdrInteger("the number of energies");
    // readBody has no step for these blocks, so a frame with one of them would be read out of
    // place.
    for (Size unread : {Parameters, Energies, Topology, Symmetry})
      if (sizes[unread] != 0)
        input_->fail(sizesAt, "it holds parameter, energy, topology or symmetry blocks, which a trajectory frame "
                              "does not");
    const auto count = h.count = static_cast<std::int64_t>(atoms);
    // Floats or doubles: as the first block present shows.
    std::int64_t real = 0;
    // A box of 36 bytes gives 4, one of 72 gives 8. Without a box, 10 atoms with 240 bytes of
    // positions give 240 / 30 = 8. The division may round down, as 39 / 9 = 4, but expect() below
    // then refuses the 39. With no block to tell from, real stays 0 and the frame is refused.
    if (sizes[Box] != 0)
      real = sizes[Box] / 9;
    else if (count > 0)
      for (Size block : {Positions, Velocities, Forces})
        if (real == 0 && sizes[block] != 0) real = sizes[block] / (3 * count);
    if (real != 4 && real != 8)
      input_->fail(sizesAt, "its block sizes show neither single nor double precision");
    // A size of zero means that the block is absent, which is allowed; otherwise it must match to
    // the byte.
    const auto expect = [&](Size block, std::int64_t values, const std::string& what) {
      if (sizes[block] != 0 && sizes[block] != values * real)
        input_->fail(sizesAt, what + " are said to take " + std::to_string(sizes[block]) + " bytes, not " +
                                  std::to_string(values * real) + " (" + std::to_string(values) + " numbers of " +
                                  std::to_string(real) + " bytes)");
    };
    const std::string ofAtoms = " of " + std::to_string(count) + (count == 1 ? " atom" : " atoms");
    expect(Box, 9, "the box vectors");
    expect(Virial, 9, "the virial's numbers");
    expect(Pressure, 9, "the pressure's numbers");
    expect(Positions, 3 * count, "the positions" + ofAtoms);
    expect(Velocities, 3 * count, "the velocities" + ofAtoms);
    expect(Forces, 3 * count, "the forces" + ofAtoms);
    h.real = static_cast<std::size_t>(real);
    // Time and lambda have the precision of the blocks, so they can be read only now that it is
    // known. Lambda is read just to move past it.
    h.time = this->real(h.real, "the time");
    this->real(h.real, "lambda");
    // Compared with the bytes left before a block is read, so that a truncated frame is refused
    // before room is made for its atoms.
    std::uint64_t blocks = 0;
    for (Size block : {Box, Virial, Pressure, Positions, Velocities, Forces})
      blocks += static_cast<std::uint64_t>(sizes[block]);
    if (blocks > input_->bytesLeft())
      input_->failEnd(input_->offset(), "the " + std::to_string(blocks) + " bytes of the blocks of " +
                                            std::to_string(count) + (count == 1 ? " atom" : " atoms"));
  }

  /// The blocks of the frame whose header was read last; true when it holds positions.
  bool readBody(Structure* frame) {
    // Takes the blocks strictly in file order and reads or skips every one, so that the input ends
    // at the next frame's header even when `frame` is null.
    const Header& h = header_;
    const std::int64_t* sizes = h.sizes;
    // Stays zero when the frame has no box block, and gromacsBox is then given the zeros.
    double box[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::uint64_t boxAt = input_->offset();
    if (sizes[Box] != 0)
      for (double& value : box) value = this->real(h.real, "the box");
    input_->skipExactly(static_cast<std::uint64_t>(sizes[Virial] + sizes[Pressure]), "the virial and pressure");
    const bool positions = sizes[Positions] != 0;
    if (positions && frame) {
      declareAtoms(static_cast<std::uint64_t>(h.count));
      // A time that is not finite is left out, while the step is kept.
      time_ = FrameTime{h.step, std::isfinite(h.time) ? std::optional<double>(h.time) : std::nullopt};
      resetFrame(*frame);
      frame->cell = gromacsBox(input_->place(), boxAt, box, toAngstrom_);
      readPositions(*frame, static_cast<std::uint64_t>(h.count), h.real);
    } else {
      input_->skipExactly(static_cast<std::uint64_t>(sizes[Positions]), "the positions");
    }
    input_->skipExactly(static_cast<std::uint64_t>(sizes[Velocities] + sizes[Forces]), "the velocities and forces");
    return positions;
  }

  void readPositions(Structure& frame, std::uint64_t atoms, std::size_t real) {
    const std::string what = "the positions of " + std::to_string(atoms) + " atoms";
    // The start of the block, from which the offset of a faulty atom is worked out: in single
    // precision atom 5 lies 3 * 4 * 5 = 60 bytes further.
    const std::uint64_t at = input_->offset();
    // Reserves for at most 1048576 atoms; a larger frame grows as its data arrives.
    frame.atoms.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(atoms, std::uint64_t{1} << 20)));
    std::uint64_t done = 0;
    while (done < atoms) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkValues, atoms - done));
      buffer_.resize(3 * real * n);
      input_->readExactly(buffer_.data(), buffer_.size(), what);
      for (std::size_t k = 0; k < n; ++k) {
        double value[3];
        for (std::size_t j = 0; j < 3; ++j) {
          const char* bytes = buffer_.data() + real * (3 * k + j);
          value[j] = toAngstrom_ * (real == 4 ? static_cast<double>(loadF32(bytes, true)) : loadF64(bytes, true));
        }
        // Checked in Å: a double in nm near the largest finite one overflows on conversion.
        if (!std::isfinite(value[0]) || !std::isfinite(value[1]) || !std::isfinite(value[2]))
          input_->fail(at + 3 * real * (done + k), "atom " + std::to_string(done + k) + " has a non-finite position");
        // The frame has no elements, so the atomic number is 0 here; withTopologyElements can fill
        // it in afterwards.
        frame.atoms.push_back(Atom{0, Vec3{value[0], value[1], value[2]}});
      }
      done += n;
    }
  }

  std::vector<char> buffer_;
  Header header_;
  const double toAngstrom_ = angstromsPerLengthOf("trr");  ///< TRR lengths are in nm
  bool pending_ = false;  ///< header_ is that of the next frame, whose blocks are still to come
};

}  // namespace

std::unique_ptr<FrameSource> trrFrames(std::unique_ptr<BinaryInput> input) {
  return std::make_unique<TrrFrames>(std::move(input));
}

}  // namespace tarvelo::core::detail
