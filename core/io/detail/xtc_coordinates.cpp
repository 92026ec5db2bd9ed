#include "tarvelo/io/detail/xtc_coordinates.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tarvelo::core::detail {

namespace {

// The sizes a run's small differences may span: about 2^(k/3) for k bits, so that three of
// them fit in k bits.
constexpr std::array<std::int32_t, 73> smallSizes{
    0,       0,       0,       0,       0,       0,       0,       0,       0,       8,       10,      12,
    16,      20,      25,      32,      40,      50,      64,      80,      101,     128,     161,     203,
    256,     322,     406,     512,     645,     812,     1024,    1290,    1625,    2048,    2580,    3250,
    4096,    5060,    6501,    8192,    10321,   13003,   16384,   20642,   26007,   32768,   41285,   52015,
    65536,   82570,   104031,  131072,  165140,  208063,  262144,  330280,  416127,  524287,  660561,  832255,
    1048576, 1321122, 1664510, 2097152, 2642245, 3329021, 4194304, 5284491, 6658042, 8388607, 10568983, 13316085,
    16777216};
constexpr std::int32_t firstSmall = 9;
constexpr std::int32_t lastSmall = static_cast<std::int32_t>(smallSizes.size()) - 1;
// GROMACS starts at the end of the table, one past its last size, when consecutive atoms lie
// more than 2^24 units apart (MDAnalysis writes such files). No run can be packed there, but
// the size may shrink from it.
constexpr std::int32_t beyondSmall = lastSmall + 1;

/// The size at `index`, 0 beyond the table.
std::int64_t smallSizeAt(std::int32_t index) {
  return index <= lastSmall ? smallSizes[static_cast<std::size_t>(index)] : 0;
}

/// Bits read from the most significant of each byte on.
class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : limit_(8 * static_cast<std::uint64_t>(bytes.size())) {
    data_.resize(bytes.size() + 8, 0);
    std::memcpy(data_.data(), bytes.data(), bytes.size());
  }

  /// `count` (at most 32) bits; 0 once the data are overrun.
  std::uint32_t read(unsigned count) {
    if (count == 0) return 0;
    if (position_ + count > limit_) {
      overrun_ = true;
      return 0;
    }
    std::uint64_t word = 0;
    std::memcpy(&word, data_.data() + (position_ >> 3), sizeof word);
    word = __builtin_bswap64(word);
    const auto value = static_cast<std::uint32_t>((word << (position_ & 7)) >> (64 - count));
    position_ += count;
    return value;
  }
  bool overrun() const { return overrun_; }

 private:
  std::vector<unsigned char> data_;
  std::uint64_t limit_;
  std::uint64_t position_ = 0;
  bool overrun_ = false;
};

__extension__ typedef unsigned __int128 Wide;

/// Three integers packed as one number of `count` bits (bytes least significant first):
/// x * sizes[1] * sizes[2] + y * sizes[2] + z.
template <class Number>
void readPackedAs(BitReader& bits, unsigned count, const std::uint64_t sizes[3], std::int64_t out[3]) {
  Number number = 0;
  unsigned shift = 0;
  while (count >= 8) {
    number |= Number{bits.read(8)} << shift;
    shift += 8;
    count -= 8;
  }
  if (count > 0) number |= Number{bits.read(count)} << shift;
  out[2] = static_cast<std::int64_t>(number % sizes[2]);
  number /= sizes[2];
  out[1] = static_cast<std::int64_t>(number % sizes[1]);
  number /= sizes[1];
  out[0] = static_cast<std::int64_t>(number);
}

// Most numbers fit 64 bits, whose division is much the cheaper.
void readPacked(BitReader& bits, unsigned count, const std::uint64_t sizes[3], std::int64_t out[3]) {
  if (count <= 64)
    readPackedAs<std::uint64_t>(bits, count, sizes, out);
  else
    readPackedAs<Wide>(bits, count, sizes, out);
}

/// Bits a value below `size` takes, at most 32.
unsigned bitsOf(std::uint64_t size) {
  unsigned bits = 0;
  while (bits < 32 && size >= (std::uint64_t{1} << bits)) ++bits;
  return bits;
}

/// Bits of the product of the three sizes: the width of the number they pack into.
unsigned packedBits(const std::uint64_t sizes[3]) {
  Wide product = Wide{sizes[0]} * sizes[1] * sizes[2];
  unsigned bits = 0;
  while (product != 0) {
    ++bits;
    product >>= 1;
  }
  return bits;
}

}  // namespace

std::string decodeXtcCoordinates(const XtcPacking& packing, std::string_view data, std::size_t atoms,
                                 std::vector<float>& coordinates) {
  coordinates.clear();
  std::uint64_t sizes[3];
  unsigned bitsEach[3] = {0, 0, 0};
  bool large = false;
  for (int k = 0; k < 3; ++k) {
    const std::int64_t span = std::int64_t{packing.maximum[k]} - packing.minimum[k] + 1;
    if (span < 1) return "the largest coordinate integer is below the smallest";
    sizes[k] = static_cast<std::uint64_t>(span);
    large = large || sizes[k] > 0xffffff;
  }
  // Ranges too wide to multiply are packed one by one.
  unsigned bitsAll = 0;
  if (large)
    for (int k = 0; k < 3; ++k) bitsEach[k] = bitsOf(sizes[k]);
  else
    bitsAll = packedBits(sizes);

  std::int32_t small = packing.smallBits;
  if (small < firstSmall || small > beyondSmall)
    return "the size of the first run, " + std::to_string(small) + ", is not one of " +
           std::to_string(firstSmall) + " to " + std::to_string(beyondSmall);
  std::int64_t smaller = smallSizes[static_cast<std::size_t>(std::max(firstSmall, small - 1))] / 2;
  std::int64_t smallNumber = smallSizeAt(small) / 2;
  std::uint64_t smallSize[3];
  for (auto& size : smallSize) size = static_cast<std::uint64_t>(smallSizeAt(small));

  const float inverse = 1.0f / packing.precision;
  const auto put = [&](const std::int64_t c[3]) {
    for (int k = 0; k < 3; ++k) coordinates.push_back(static_cast<float>(c[k]) * inverse);
  };
  // Every atom takes at least one bit: a count the data cannot back reserves nothing.
  coordinates.reserve(3 * std::min<std::size_t>(atoms, 8 * data.size() + 1));
  BitReader bits(data);
  std::size_t done = 0;
  int run = 0;
  while (done < atoms) {
    std::int64_t current[3];
    if (large)
      for (int k = 0; k < 3; ++k) current[k] = bits.read(bitsEach[k]);
    else
      readPacked(bits, bitsAll, sizes, current);
    for (int k = 0; k < 3; ++k) current[k] += packing.minimum[k];
    std::int64_t previous[3] = {current[0], current[1], current[2]};
    int sizeChange = 0;
    if (bits.read(1) == 1) {
      run = static_cast<int>(bits.read(5));
      sizeChange = run % 3;
      run -= sizeChange;
      --sizeChange;
    }
    if (bits.overrun()) return "the packed coordinates end before atom " + std::to_string(done);
    ++done;
    if (run > 0) {
      if (small > lastSmall)
        return "a run of close atoms after atom " + std::to_string(done - 1) + " is packed at size " +
               std::to_string(small) + ", past the last of the table of sizes (" + std::to_string(lastSmall) + ")";
      if (done + static_cast<std::size_t>(run / 3) > atoms)
        return "a run of close atoms goes past the frame's " + std::to_string(atoms) + " atoms";
      for (int k = 0; k < run; k += 3) {
        readPacked(bits, static_cast<unsigned>(small), smallSize, current);
        for (int j = 0; j < 3; ++j) current[j] += previous[j] - smallNumber;
        if (k == 0) {
          // The first two atoms of a run are stored swapped (water packs better so).
          std::swap(current, previous);
          put(previous);
        } else {
          std::memcpy(previous, current, sizeof previous);
        }
        put(current);
        ++done;
      }
      if (bits.overrun()) return "the packed coordinates end before atom " + std::to_string(done - 1);
    } else {
      put(current);
    }
    if (sizeChange == 0) continue;
    small += sizeChange;
    if (small < firstSmall || small > beyondSmall)
      return "the size of a run leaves the table of sizes after atom " + std::to_string(done - 1);
    if (sizeChange < 0) {
      smallNumber = smaller;
      smaller = small > firstSmall ? smallSizes[static_cast<std::size_t>(small - 1)] / 2 : 0;
    } else {
      smaller = smallNumber;
      smallNumber = smallSizeAt(small) / 2;
    }
    for (auto& size : smallSize) size = static_cast<std::uint64_t>(smallSizeAt(small));
  }
  return {};
}

}  // namespace tarvelo::core::detail
